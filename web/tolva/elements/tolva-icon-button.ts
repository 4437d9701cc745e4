// tolva-icon-button and tolva-icon-toggle: square buttons holding one icon. The toggle sends
// its change before it flips, so listeners still read the old state on the element.
import { css, html, nothing } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, iconSize, radius, raw, spacing } from '../tokens/index.ts';
import { spinnerStyles } from './tolva-button.ts';
import { buttonColorRules, sizeVariableRules, swallowClicksWhile, varsOf, type ControlSize } from './shared.ts';

export const tolvaIconButtonStyles = defineStyles('tolva-icon-button', {
  smHeight: spacing(24),
  smIconSize: iconSize(14),
  mdHeight: spacing(28),
  mdIconSize: iconSize(16),
  lgHeight: spacing(36),
  lgIconSize: iconSize(20),
  xlHeight: spacing(44),
  xlIconSize: iconSize(24),
  radius: radius(6),
  spinnerDuration: raw('1000ms'),
});
const v = varsOf(tolvaIconButtonStyles);

const iconButtonStyles = [
  TolvaElement.styles,
  spinnerStyles,
  sizeVariableRules(tolvaIconButtonStyles, { '--_height': 'Height', '--_icon': 'IconSize' }),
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
      min-width: var(--_height);
      width: 100%;
      height: var(--_height);
      border: 1px solid transparent;
      border-radius: ${v('radius')};
      cursor: pointer;
      transition-property: background, border-color, color, opacity, transform;
      transition-duration: 200ms;
      transition-timing-function: ease-out;
      --tolva-icon-size: var(--_icon);
    }
    button:active,
    :host([pressed]) button {
      transform: translateY(1px);
    }
    button:focus-visible {
      outline: 2px solid var(--tolva-element-focus-ring);
      outline-offset: 2px;
    }
    .spinner {
      --_spin: ${v('spinnerDuration')};
    }
  `,
  buttonColorRules('button'),
];

abstract class IconButtonBase extends TolvaElement {
  static override styles = iconButtonStyles;

  @property({ reflect: true }) size: ControlSize = 'md';
  @property({ type: Boolean, reflect: true }) loading = false;
  @property({ type: Boolean, reflect: true }) pressed = false;
  @property({ reflect: true }) variant = 'action';
  @property({ type: Boolean, reflect: true, attribute: 'full-width' }) fullWidth = false;
  @property({ type: Boolean, reflect: true }) toggled = false;
  @query('button') protected m_button!: HTMLButtonElement | null;

  constructor() {
    super();
    swallowClicksWhile(this, () => this.disabled || this.loading);
  }

  override focus(options?: FocusOptions): void {
    this.m_button?.focus(options);
  }

  protected renderButton(icon: string, label: string) {
    return html`<button
      type="button"
      aria-label=${label || nothing}
      aria-pressed=${this.toggled ? 'true' : 'false'}
      ?disabled=${this.disabled || this.loading}
      @click=${this.onButtonClick}
    >
      ${this.loading
        ? html`<span class="spinner" aria-hidden="true"></span>`
        : icon
          ? html`<tolva-icon icon=${icon}></tolva-icon>`
          : nothing}
    </button>`;
  }

  protected abstract onButtonClick(event: MouseEvent): void;
}

@customElement('tolva-icon-button')
export class TolvaIconButton extends IconButtonBase {
  @property() icon = '';
  @property() label = '';
  @property({ type: Boolean, reflect: true, attribute: 'selection-item' }) selectionItem = false;

  protected override render() {
    return this.renderButton(this.icon, this.label);
  }

  protected override onButtonClick(event: MouseEvent): void {
    this.emitEvent('tolva-icon-button-click', { icon: this.icon, toggled: this.toggled, originalEvent: event });
  }
}

@customElement('tolva-icon-toggle')
export class TolvaIconToggle extends IconButtonBase {
  @property({ attribute: 'icon-on' }) iconOn = '';
  @property({ attribute: 'icon-off' }) iconOff = '';
  @property({ attribute: 'label-on' }) labelOn = 'Toggle (on)';
  @property({ attribute: 'label-off' }) labelOff = 'Toggle (off)';

  protected override render() {
    return this.toggled ? this.renderButton(this.iconOn, this.labelOn) : this.renderButton(this.iconOff, this.labelOff);
  }

  protected override onButtonClick(): void {
    if (this.disabled) return;
    const oldToggled = this.toggled;
    this.emitEvent('tolva-icon-toggle-change', { toggled: !oldToggled, oldToggled });
    this.toggled = !oldToggled;
  }
}

export function defineTolvaIconButton(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-icon-button')) registry.define('tolva-icon-button', TolvaIconButton);
}

export function defineTolvaIconToggle(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-icon-toggle')) registry.define('tolva-icon-toggle', TolvaIconToggle);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-icon-button': TolvaIconButton;
    'tolva-icon-toggle': TolvaIconToggle;
  }
}
