// tolva-color-chip: a button showing a colour swatch over a checkerboard, so that
// transparent colours read as such. The caller's colour reaches the style only as the value
// of one custom property.
import { css, html } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { styleMap } from 'lit/directives/style-map.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { border, background, defineStyles, spacing } from '../tokens/index.ts';
import { sizeVariableRules, swallowClicksWhile, varsOf, type ControlSize } from './shared.ts';

export const tolvaColorChipStyles = defineStyles('tolva-color-chip', {
  smHeight: spacing(24),
  smInset: spacing(2),
  mdHeight: spacing(28),
  mdInset: spacing(2),
  lgHeight: spacing(36),
  lgInset: spacing(4),
  xlHeight: spacing(44),
  xlInset: spacing(8),
  bg: background('secondary'),
  border: border('primary'),
  hoverBg: background('primary'),
  hoverBorder: border('accent'),
});
const v = varsOf(tolvaColorChipStyles);

@customElement('tolva-color-chip')
export class TolvaColorChip extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    sizeVariableRules(tolvaColorChipStyles, { '--_height': 'Height', '--_inset': 'Inset' }),
    css`
      :host {
        display: inline-flex;
      }
      :host([full-width]) {
        display: flex;
        width: 100%;
      }
      button {
        all: unset;
        box-sizing: border-box;
        position: relative;
        width: 100%;
        min-width: var(--_height);
        height: var(--_height);
        border-radius: 6px;
        background: ${v('bg')};
        border: ${v('border')};
        cursor: pointer;
      }
      button:hover,
      button:active,
      :host([selected]) button,
      :host([toggled]) button {
        background: ${v('hoverBg')};
        border: ${v('hoverBorder')};
      }
      button:focus-visible {
        outline: 2px solid var(--tolva-element-focus-ring);
        outline-offset: 2px;
      }
      .swatch {
        position: absolute;
        inset: var(--_inset);
        border-radius: 4px;
        background: var(--tolva-color-chip-swatch, transparent);
      }
      .swatch.checker {
        background:
          linear-gradient(var(--tolva-color-chip-swatch), var(--tolva-color-chip-swatch)),
          repeating-linear-gradient(45deg, rgba(0, 0, 0, 0.12) 0 25%, transparent 0 50%) 0 0 / 8px 8px,
          repeating-linear-gradient(-45deg, rgba(0, 0, 0, 0.12) 0 25%, transparent 0 50%) 0 0 / 8px 8px,
          rgba(255, 255, 255, 0.9);
      }
    `,
  ];

  @property({ reflect: true }) size: ControlSize = 'md';
  @property({ type: Boolean, reflect: true }) loading = false;
  @property({ type: Boolean, reflect: true }) pressed = false;
  @property({ type: Boolean, reflect: true, attribute: 'full-width' }) fullWidth = false;
  @property({ type: Boolean }) toggleable = false;
  @property({ type: Boolean, reflect: true }) toggled = false;
  @property({ type: Boolean, reflect: true }) selected = false;
  @property({
    converter: { fromAttribute: (value: string | null) => value !== 'false' },
  })
  checkerboard = true;
  @property() color = 'transparent';
  @property() label = '';
  @query('button') private m_button!: HTMLButtonElement | null;

  constructor() {
    super();
    swallowClicksWhile(this, () => this.disabled || this.loading);
  }

  override focus(options?: FocusOptions): void {
    this.m_button?.focus(options);
  }

  override click(): void {
    if (!this.disabled && !this.loading) this.m_button?.click();
  }

  protected override render() {
    // The colour is one custom property's value; where it is no colour the gradient using it
    // is invalid and draws nothing.
    return html`<button
      type="button"
      aria-label=${this.label || 'Color chip'}
      aria-pressed=${this.toggleable ? String(this.toggled) : (undefined as never)}
      ?disabled=${this.disabled}
      @click=${this.onClick}
    >
      <span
        class="swatch ${this.checkerboard ? 'checker' : ''}"
        style=${styleMap({ '--tolva-color-chip-swatch': this.color })}
      ></span>
    </button>`;
  }

  private onClick(event: MouseEvent): void {
    if (this.toggleable) {
      const oldToggled = this.toggled;
      this.emitEvent('tolva-color-chip-change', {
        toggled: !oldToggled,
        oldToggled,
        color: this.color,
        originalEvent: event,
      });
      this.toggled = !oldToggled;
    }
    this.emitEvent('tolva-color-chip-click', { color: this.color, originalEvent: event });
  }
}

export function defineTolvaColorChip(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-color-chip')) registry.define('tolva-color-chip', TolvaColorChip);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-color-chip': TolvaColorChip;
  }
}
