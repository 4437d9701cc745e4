// tolva-modal: a full-window backdrop with a centred card. Opening traps the focus inside;
// closing gives it back. Escape closes every open modal; a click on the backdrop itself
// closes it unless closeOnBackdrop is false.
import { css, html, nothing, type PropertyValues } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { backdropSupportOf } from '../base/backdrop-blur.ts';
import { KeyHold } from '../base/key-layers.ts';
import { installWindowUnits } from '../base/window-units.ts';
import { background, blur, defineStyles, duration, raw, semantic, spacing } from '../tokens/index.ts';
import { varsOf } from './shared.ts';
import { onTolvaElementTexts, tolvaElementTexts } from './element-texts.ts';

export const tolvaModalStyles = defineStyles('tolva-modal', {
  backdrop: raw('rgba(0, 0, 0, 0.6)'),
  backdropBlur: blur('sm'),
  hostPadding: spacing(16),
  transitionDuration: duration(200),
  contentOffset: spacing(4),
  bodyScrollHeight: raw('auto'),
  // Where the renderer cannot afford the blur (see backdrop-blur.ts): the page is all but
  // covered by the theme's own surface, and a glass card turns opaque.
  opaqueBackdrop: background({ type: 'solid', color: semantic('background.primary.color'), opacity: 0.9 }),
});
const v = varsOf(tolvaModalStyles);

@customElement('tolva-modal')
export class TolvaModal extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        position: fixed;
        inset: 0;
        z-index: var(--z-modal);
        display: flex;
        align-items: center;
        justify-content: center;
        padding: ${v('hostPadding')};
        visibility: hidden;
        opacity: 0;
        pointer-events: none;
        transition:
          opacity ${v('transitionDuration')} ease-out,
          visibility ${v('transitionDuration')} ease-out;
      }
      /* Visible at once when opening, so the trap can focus inside on the next frame. */
      :host([open]) {
        visibility: visible;
        opacity: 1;
        pointer-events: auto;
        transition: opacity ${v('transitionDuration')} ease-out;
      }
      .backdrop {
        position: absolute;
        inset: 0;
        background: ${v('backdrop')};
        backdrop-filter: ${v('backdropBlur')};
      }
      .card {
        position: relative;
        /* At most 90% of the window: the host covers it, less its padding on both sides.
           Percentages, not viewport units, which WebKitGTK leaves stale in a shadow tree
           after a resize (see window-units.ts). */
        max-width: min(100%, calc((100% + 2 * ${v('hostPadding')}) * 0.9));
        max-height: min(100%, calc((100% + 2 * ${v('hostPadding')}) * 0.9));
        overflow: auto;
        background: var(--tolva-surface-primary-bg);
        border: 1px solid var(--tolva-surface-primary-border-color);
        border-radius: var(--tolva-surface-primary-radius);
        box-shadow: var(--tolva-surface-primary-shadow);
        transform: translateY(${v('contentOffset')}) scale(0.96);
        transition: transform ${v('transitionDuration')} ease-out;
      }
      :host([open]) .card {
        transform: none;
      }
      :host([glass]) .card {
        background: var(--tolva-surface-glass-bg);
        border-color: var(--tolva-surface-glass-border-color);
        backdrop-filter: var(--tolva-surface-glass-blur);
      }
      :host([opaque]) .backdrop {
        background: ${v('opaqueBackdrop')};
        backdrop-filter: none;
      }
      :host([opaque]) .card {
        background: var(--tolva-surface-primary-bg);
        border-color: var(--tolva-surface-primary-border-color);
        backdrop-filter: none;
      }
      :host([body-scroll]) .card {
        display: flex;
        flex-direction: column;
        height: ${v('bodyScrollHeight')};
        overflow: hidden;
      }
      /* The content padding, on the body as on the header: a dialog's own content never pads
         itself against the card. */
      /* --tolva-modal-room-width: the widest the content can be without the card scrolling
         sideways (90% of the window less the body's padding and the card's border), for a
         dialog whose own width the window sets. */
      .body {
        padding: var(--tolva-modal-content-padding);
        --tolva-modal-room-width: calc(90 * var(--tolva-vw, 1vw) - 2 * var(--tolva-modal-content-padding) - 2px);
      }
      header + .body {
        padding-top: var(--tolva-modal-header-margin-bottom);
      }
      :host([body-scroll]) .body {
        flex: 1;
        overflow: auto;
        scrollbar-gutter: stable;
      }
      header {
        display: flex;
        align-items: center;
        gap: var(--tolva-modal-header-gap);
        padding: var(--tolva-modal-content-padding);
        padding-bottom: var(--tolva-modal-header-padding-bottom);
        border-bottom: 1px solid var(--tolva-modal-header-border-color);
      }
      h2 {
        flex: 1;
        font-size: var(--tolva-modal-title-font-size);
        font-weight: var(--tolva-modal-title-font-weight);
        color: var(--tolva-modal-title-color);
      }
      @media (prefers-reduced-motion: reduce) {
        :host,
        .card {
          transition-duration: 0.01ms;
        }
      }
    `,
  ];

  @property({ type: Boolean, reflect: true }) open = false;
  @property({ type: Boolean, reflect: true }) glass = false;
  @property({ type: Boolean, reflect: true, attribute: 'body-scroll' }) bodyScroll = false;
  // Defaults to true; as an attribute it can only switch it on.
  @property({
    attribute: 'close-on-backdrop',
    converter: { fromAttribute: (value: string | null) => value !== null },
  })
  closeOnBackdrop = true;
  @property({ attribute: 'header-title' }) headerTitle = '';
  @property({ attribute: 'header-icon' }) headerIcon = '';

  private m_stopTexts: (() => void) | undefined;
  private m_stopSurface: (() => void) | undefined;
  // An open modal holds the page's keys even while the focus has not moved inside it.
  private readonly m_keyHold = new KeyHold(this, { modal: true });

  override connectedCallback(): void {
    super.connectedCallback();
    this.m_keyHold.sync(this.open);
    // What the dialogs inside size themselves by.
    if (this.ownerDocument.defaultView) installWindowUnits(this.ownerDocument.defaultView);
    this.ownerDocument.addEventListener('keydown', this.onDocumentKey);
    this.m_stopTexts = onTolvaElementTexts(() => this.requestUpdate());
    // The attribute `opaque` is the page's answer, not an option: set while the blur is not
    // affordable (and until that is known).
    const win = this.ownerDocument.defaultView;
    if (win)
      this.m_stopSurface = backdropSupportOf(win).subscribe((surface) =>
        this.toggleAttribute('opaque', surface === 'opaque'),
      );
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.ownerDocument.removeEventListener('keydown', this.onDocumentKey);
    this.m_stopTexts?.();
    this.m_stopTexts = undefined;
    this.m_stopSurface?.();
    this.m_stopSurface = undefined;
    this.m_keyHold.release();
  }

  protected override updated(changed: PropertyValues): void {
    super.updated(changed);
    if (changed.has('open')) this.m_keyHold.sync(this.open);
  }

  show(): void {
    this.open = true;
    this.trapFocus();
    this.emitEvent('tolva-modal-open');
  }

  close(): void {
    this.open = false;
    this.releaseFocus();
    this.emitEvent('tolva-modal-close');
  }

  // The Escape that closes a modal is the modal's, wherever the focus is (it moves inside a
  // frame after opening): it goes no further than the document, so the page's own keys (the
  // window's shortcuts, such as clearing the chart's selection) never act on it as well.
  private readonly onDocumentKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !this.open) return;
    event.stopPropagation();
    this.close();
  };

  private onBackdropClick(event: MouseEvent): void {
    if (event.target === event.currentTarget && this.closeOnBackdrop) this.close();
  }

  protected override render() {
    const titled = this.headerTitle !== '';
    return html`<div class="backdrop" @click=${this.onBackdropClick}></div>
      <div class="card" role="dialog" aria-modal="true" aria-labelledby=${titled ? 'modal-title' : nothing}>
        ${titled
          ? html`<header>
              ${this.headerIcon ? html`<tolva-icon icon=${this.headerIcon} size="md"></tolva-icon>` : nothing}
              <h2 id="modal-title">${this.headerTitle}</h2>
              <tolva-icon-button
                icon="close"
                label=${tolvaElementTexts().closeDialog}
                size="sm"
                @tolva-icon-button-click=${() => this.close()}
              ></tolva-icon-button>
            </header>`
          : nothing}
        <div class="body"><slot></slot></div>
      </div>`;
  }
}

export function defineTolvaModal(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-modal')) registry.define('tolva-modal', TolvaModal);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-modal': TolvaModal;
  }
}
