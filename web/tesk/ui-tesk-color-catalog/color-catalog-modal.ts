// tesk-color-catalog-modal: the catalogue grid in the user's language. A picked colour goes to
// the page as the window event "tesk-catalog-color-selected" ("#rrggbb"); the grid's close
// becomes this dialog's close request.
import { LitElement, css, html, nothing } from 'lit';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { requestModalClose } from '../modal-service/api.ts';
import { CATALOG_COLOR_SELECTED, dispatchWindowEvent } from '../system-events/api.ts';
import { I18nController } from '../system-i18n/api.ts';

export class TeskColorCatalogModal extends LitElement {
  static override properties = { registry: { attribute: false } };
  // The grid lays itself out; this element adds no box of its own.
  static override styles = css`
    :host {
      display: contents;
    }
  `;

  declare registry: ServiceRegistry | undefined;
  readonly i18n = new I18nController(this, () => this.registry);

  constructor() {
    super();
    consumeRegistry(this);
  }

  handleClose(): void {
    requestModalClose(this);
  }

  private readonly familyName = (name: string) => this.i18n.t(`tesk_color_catalog.family.${name.toLowerCase()}`);

  private readonly onSelect = (event: Event) => {
    const color = (event as CustomEvent<string>).detail;
    dispatchWindowEvent(window, CATALOG_COLOR_SELECTED, color);
  };

  protected override render() {
    if (!this.registry) return nothing;
    return html`<morvale-color-catalog
      .headerTitle=${this.i18n.t('tesk_color_catalog.title')}
      .familyName=${this.familyName}
      @color-catalog-select=${this.onSelect}
      @color-catalog-close=${() => this.handleClose()}
    ></morvale-color-catalog>`;
  }
}
