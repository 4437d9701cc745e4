// tolva-button: a native button with a label and an optional icon in four colour variants.
// Disabled or loading, it swallows clicks; while loading a spinner turns over the hidden
// content.
import { css, html, nothing } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, duration, fontSize, iconSize, radius, raw, spacing } from '../tokens/index.ts';
import { buttonColorRules, sizeVariableRules, swallowClicksWhile, varsOf, type ControlSize } from './shared.ts';

export const tolvaButtonStyles = defineStyles('tolva-button', {
  smHeight: spacing(24),
  smPaddingY: spacing(2),
  smPaddingX: spacing(8),
  smFontSize: fontSize(11),
  smIconSize: iconSize(14),
  smGap: spacing(4),
  mdHeight: spacing(28),
  mdPaddingY: spacing(4),
  mdPaddingX: spacing(12),
  mdFontSize: fontSize(12),
  mdIconSize: iconSize(16),
  mdGap: spacing(8),
  lgHeight: spacing(36),
  lgPaddingY: spacing(8),
  lgPaddingX: spacing(24),
  lgFontSize: fontSize(13),
  lgIconSize: iconSize(16),
  lgGap: spacing(8),
  xlHeight: spacing(44),
  xlPaddingY: spacing(8),
  xlPaddingX: spacing(32),
  xlFontSize: fontSize(14),
  xlIconSize: iconSize(20),
  xlGap: spacing(12),
  radius: radius(6),
  transitionDuration: duration(200),
  spinnerDuration: raw('700ms'),
});
const v = varsOf(tolvaButtonStyles);
const BUTTON_SIZE_VARIABLES = {
  '--_height': 'Height',
  '--_py': 'PaddingY',
  '--_px': 'PaddingX',
  '--_font': 'FontSize',
  '--_icon': 'IconSize',
  '--_gap': 'Gap',
};

export const spinnerStyles = css`
  .spinner {
    position: absolute;
    inset: 0;
    margin: auto;
    width: var(--_icon);
    height: var(--_icon);
    border: 2px solid currentColor;
    border-top-color: transparent;
    border-radius: 50%;
    animation: tolva-spin var(--_spin, 700ms) linear infinite;
  }
  @keyframes tolva-spin {
    to {
      transform: rotate(360deg);
    }
  }
  @media (prefers-reduced-motion: reduce) {
    .spinner {
      animation-duration: 0.01ms;
    }
  }
`;

@customElement('tolva-button')
export class TolvaButton extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    spinnerStyles,
    sizeVariableRules(tolvaButtonStyles, BUTTON_SIZE_VARIABLES),
    css`
      :host {
        display: inline-flex;
        vertical-align: middle;
      }
      :host([full-width]) {
        display: flex;
        width: 100%;
      }
      button {
        all: unset;
        box-sizing: border-box;
        position: relative;
        display: inline-flex;
        align-items: center;
        justify-content: center;
        gap: var(--_gap);
        width: 100%;
        height: var(--_height);
        padding: var(--_py) var(--_px);
        font: inherit;
        font-size: var(--_font);
        line-height: 1;
        white-space: nowrap;
        cursor: pointer;
        border: 1px solid transparent;
        border-radius: ${v('radius')};
        transition-property: background, border-color, color, opacity, transform;
        transition-duration: ${v('transitionDuration')};
        transition-timing-function: ease-out;
        --tolva-icon-size: var(--_icon);
      }
      button.square {
        width: var(--_height);
        padding: 0;
      }
      button:active,
      :host([pressed]) button {
        transform: translateY(1px);
      }
      button:focus-visible {
        outline: 2px solid var(--tolva-element-focus-ring);
        outline-offset: 2px;
      }
      :host([disabled]) button {
        cursor: not-allowed;
      }
      .content {
        display: inline-flex;
        align-items: center;
        gap: var(--_gap);
      }
      :host([loading]) .content {
        visibility: hidden;
      }
      .spinner {
        --_spin: ${v('spinnerDuration')};
      }
    `,
    buttonColorRules('button'),
  ];

  @property({ reflect: true }) size: ControlSize = 'md';
  @property({ type: Boolean, reflect: true }) loading = false;
  @property({ type: Boolean, reflect: true }) pressed = false;
  @property({ reflect: true }) variant = 'action';
  @property() label = '';
  @property() icon = '';
  @property({ attribute: 'icon-position' }) iconPosition: 'start' | 'end' = 'start';
  @property({ type: Boolean, reflect: true, attribute: 'full-width' }) fullWidth = false;
  @property({ type: Boolean, reflect: true }) toggled = false;
  @property() type: 'button' | 'submit' | 'reset' = 'button';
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
    const icon = this.icon ? html`<tolva-icon icon=${this.icon}></tolva-icon>` : nothing;
    const square = !this.hasAttribute('label') && !this.label && this.icon !== '';
    return html`<button
      class=${square ? 'square' : ''}
      type=${this.type}
      ?disabled=${this.disabled}
      aria-busy=${this.loading ? 'true' : nothing}
      aria-label=${this.label || 'Button'}
      @click=${this.onClick}
    >
      <span class="content"
        >${this.iconPosition === 'end' ? nothing : icon}${this.label
          ? html`<span class="label">${this.label}</span>`
          : nothing}${this.iconPosition === 'end' ? icon : nothing}</span
      >${this.loading ? html`<span class="spinner" aria-hidden="true"></span>` : nothing}
    </button>`;
  }

  private onClick(event: MouseEvent): void {
    this.emitEvent('tolva-click', { originalEvent: event });
    this.emitEvent('tolva-button-click', { originalEvent: event });
  }
}

export function defineTolvaButton(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-button')) registry.define('tolva-button', TolvaButton);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-button': TolvaButton;
  }
}
