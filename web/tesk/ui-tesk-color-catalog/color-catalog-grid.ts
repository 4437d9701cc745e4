// morvale-color-catalog: the catalogue's families in a side list and their colours as swatches
// in a modal frame. The side list follows the colour area's scroll position; a click on a
// family scrolls to it, a click on a swatch reports the colour ("color-catalog-select", then
// "color-catalog-close"). Closing the frame reports "color-catalog-close" alone. The element
// knows no services: the dialog around it translates its texts and routes its events.
import { LitElement, css, html, type PropertyValues } from 'lit';
import { styleMap } from 'lit/directives/style-map.js';
import { CATALOG_FAMILIES, type CatalogFamilyName } from '../color-catalog/api.ts';
import { background, border, defineStyles, semantic, text } from '../../tolva/tokens/index.ts';
import type { TolvaModal } from '../../tolva/elements/tolva-modal.ts';
import { activeGroupIndex, spacerHeight } from './catalog-scroll.ts';

export const COLOR_CATALOG_GRID_TAG = 'morvale-color-catalog';
export const COLOR_CATALOG_SELECT = 'color-catalog-select';
export const COLOR_CATALOG_CLOSE = 'color-catalog-close';

export const colorCatalogStyles = defineStyles(COLOR_CATALOG_GRID_TAG, {
  labelText: text('secondary'),
  navText: text('secondary'),
  navTextActive: text('primary'),
  navHoverBg: background({ type: 'solid', color: 'background.accent', opacity: 0.12 }),
  navActiveBg: background({ type: 'solid', color: 'background.accent', opacity: 0.3 }),
  navActiveColor: semantic('border.accent'),
  navDivider: border({ base: 'primary', opacity: 0.1 }),
  swatchHoverRing: semantic('border.accent'),
});

const FAILURE = 'morvale-color-catalog:';

export class MorvaleColorCatalog extends LitElement {
  static override properties = {
    headerTitle: { attribute: false },
    familyName: { attribute: false },
    activeFamily: { state: true },
  };

  static override styles = css`
    :host {
      display: contents;
      font-family: var(--tolva-text-family-sans);
      font-size: var(--tolva-text-sm);
    }
    .catalog {
      box-sizing: border-box;
      display: flex;
      gap: var(--tolva-space-3);
      width: 660px;
      max-width: 100%;
      height: calc(70 * var(--tolva-vh, 1vh));
      font-family: var(--tolva-text-family-sans);
      font-size: var(--tolva-text-sm);
    }
    .families {
      flex: 0 0 96px;
      display: flex;
      flex-direction: column;
      gap: 2px;
      overflow-y: auto;
      border-inline-end: var(--morvale-color-catalog-nav-divider, 1px solid rgba(128, 128, 128, 0.1));
    }
    .family {
      position: relative;
      display: flex;
      align-items: center;
      gap: 6px;
      padding: 4px 6px;
      border: none;
      border-radius: 2px;
      background: transparent;
      color: var(--morvale-color-catalog-nav-text, inherit);
      font: inherit;
      font-size: 12px;
      text-align: start;
      cursor: pointer;
      transition:
        color 120ms,
        background 120ms;
    }
    .family:hover {
      color: var(--morvale-color-catalog-nav-text-active, inherit);
      background: var(--morvale-color-catalog-nav-hover-bg, rgba(59, 130, 246, 0.12));
    }
    .family[aria-current='true'] {
      font-weight: 600;
      color: var(--morvale-color-catalog-nav-text-active, inherit);
      background: var(--morvale-color-catalog-nav-active-bg, rgba(59, 130, 246, 0.3));
    }
    .family[aria-current='true']::before {
      content: '';
      position: absolute;
      inset-block: 0;
      inset-inline-start: 0;
      width: 2px;
      background: var(--morvale-color-catalog-nav-active-color, #3b82f6);
    }
    .chip {
      flex: 0 0 10px;
      width: 10px;
      height: 10px;
      border-radius: 2px;
      box-shadow: inset 0 0 0 1px rgba(0, 0, 0, 0.12);
    }
    .colors {
      position: relative;
      flex: 1;
      min-width: 0;
      overflow-y: auto;
      display: flex;
      flex-direction: column;
      gap: 12px;
    }
    .label {
      margin-bottom: 4px;
      font-size: 12px;
      font-weight: 600;
      color: var(--morvale-color-catalog-label-text, inherit);
    }
    .swatches {
      display: flex;
      flex-wrap: wrap;
      gap: 2px;
    }
    .swatch {
      position: relative;
      width: 28px;
      height: 28px;
      padding: 0;
      border: none;
      border-radius: 2px;
      box-shadow: inset 0 0 0 1px rgba(0, 0, 0, 0.08);
      cursor: pointer;
      transition: transform 0.1s;
    }
    .swatch:hover,
    .swatch:focus-visible {
      transform: scale(1.4);
      z-index: 1;
      outline: none;
      box-shadow: 0 0 0 2px var(--morvale-color-catalog-swatch-hover-ring, #3b82f6);
    }
    .spacer {
      flex: none;
    }
    @media (max-width: 600px) {
      .catalog {
        flex-direction: column;
        height: calc(75 * var(--tolva-vh, 1vh));
      }
      .families {
        flex: none;
        flex-direction: row;
        overflow-x: auto;
        overflow-y: hidden;
        border-inline-end: none;
        border-bottom: var(--morvale-color-catalog-nav-divider, 1px solid rgba(128, 128, 128, 0.1));
      }
      .family {
        white-space: nowrap;
      }
      .family[aria-current='true']::before {
        display: none;
      }
    }
  `;

  declare headerTitle: string;
  declare familyName: (name: CatalogFamilyName) => string;
  declare activeFamily: CatalogFamilyName;
  private resizeObserver: ResizeObserver | null = null;

  constructor() {
    super();
    this.headerTitle = 'Color Catalogue';
    this.familyName = (name) => name;
    this.activeFamily = CATALOG_FAMILIES[0]!.name;
  }

  /** Scrolls the colour area to the family's group and makes it active at once. */
  jumpTo(name: string): void {
    const group = this.group(name);
    if (group === null) throw new Error(`${FAILURE} no group for family ${name}`);
    this.colorArea().scrollTop = group.offsetTop;
    this.activeFamily = name as CatalogFamilyName;
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
  }

  protected override firstUpdated(): void {
    const groups = this.renderRoot.querySelectorAll('.group');
    if (groups.length !== CATALOG_FAMILIES.length) throw new Error(`${FAILURE} family groups not rendered`);
    this.sizeSpacer();
    this.resizeObserver = new ResizeObserver(() => this.sizeSpacer());
    this.resizeObserver.observe(this.colorArea());
    this.renderRoot.querySelector<TolvaModal>('tolva-modal')?.trapFocus();
  }

  protected override updated(changed: PropertyValues<this>): void {
    if (!changed.has('activeFamily')) return;
    const item = this.renderRoot.querySelector(`.family[data-family="${this.activeFamily}"]`);
    if (item === null) throw new Error(`${FAILURE} active family has no nav item`);
    // Only the side list scrolls: the nearest edge on both axes, the card left where it is.
    const list = item.parentElement!;
    const box = item.getBoundingClientRect();
    const view = list.getBoundingClientRect();
    if (box.top < view.top) list.scrollTop -= view.top - box.top;
    else if (box.bottom > view.bottom) list.scrollTop += box.bottom - view.bottom;
    if (box.left < view.left) list.scrollLeft -= view.left - box.left;
    else if (box.right > view.right) list.scrollLeft += box.right - view.right;
  }

  private colorArea(): HTMLElement {
    return this.renderRoot.querySelector<HTMLElement>('.colors')!;
  }

  private group(name: string): HTMLElement | null {
    const groups = this.renderRoot.querySelectorAll<HTMLElement>('.group');
    return [...groups].find((group) => group.dataset['family'] === name) ?? null;
  }

  private sizeSpacer(): void {
    const area = this.colorArea();
    const groups = this.renderRoot.querySelectorAll<HTMLElement>('.group');
    const last = groups[groups.length - 1];
    const spacer = this.renderRoot.querySelector<HTMLElement>('.spacer');
    if (last === undefined || spacer === null) return;
    spacer.style.height = `${spacerHeight(area.clientHeight, last.offsetHeight)}px`;
  }

  private readonly onScroll = () => {
    const tops = [...this.renderRoot.querySelectorAll<HTMLElement>('.group')].map((group) => group.offsetTop);
    this.activeFamily = CATALOG_FAMILIES[activeGroupIndex(tops, this.colorArea().scrollTop)]!.name;
  };

  private emit(name: string, detail?: string): void {
    this.dispatchEvent(new CustomEvent(name, { detail, bubbles: true, composed: true }));
  }

  private pick(hex: string): void {
    this.emit(COLOR_CATALOG_SELECT, `#${hex.toLowerCase()}`);
    this.emit(COLOR_CATALOG_CLOSE);
  }

  protected override render() {
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-title=${this.headerTitle}
      @tolva-modal-close=${() => this.emit(COLOR_CATALOG_CLOSE)}
    >
      <div class="catalog">
        <nav class="families">
          ${CATALOG_FAMILIES.map(
            (family) =>
              html`<button
                type="button"
                class="family"
                data-family=${family.name}
                aria-current=${family.name === this.activeFamily ? 'true' : 'false'}
                @click=${() => this.jumpTo(family.name)}
              >
                <span class="chip" style=${styleMap({ backgroundColor: `#${family.chip}` })}></span>${this.familyName(
                  family.name,
                )}
              </button>`,
          )}
        </nav>
        <div class="colors" @scroll=${this.onScroll}>
          ${CATALOG_FAMILIES.map(
            (family) =>
              html`<section class="group" data-family=${family.name}>
                <div class="label">${this.familyName(family.name)}</div>
                <div class="swatches">
                  ${family.colors.map(
                    ({ hex }) =>
                      html`<button
                        type="button"
                        class="swatch"
                        style=${styleMap({ backgroundColor: `#${hex}` })}
                        title="#${hex}"
                        aria-label="#${hex}"
                        @click=${() => this.pick(hex)}
                      ></button>`,
                  )}
                </div>
              </section>`,
          )}
          <div class="spacer"></div>
        </div>
      </div>
    </tolva-modal>`;
  }
}
