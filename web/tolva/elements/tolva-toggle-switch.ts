// tolva-toggle-switch: a hidden native checkbox over a track and thumb. A caller's colour
// for the on state reaches the style only as the value of --custom-color.
import { css, html, nothing, type PropertyValues } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, fieldChrome, fontSize, spacing } from '../tokens/index.ts';
import { describedBy, fieldChromeStyles, fieldMessage, syncInvalidFromError } from './field-chrome.ts';
import { sizeVariableRules, type ControlSize } from './shared.ts';

export const tolvaToggleSwitchStyles = defineStyles('tolva-toggle-switch', {
  ...fieldChrome(),
  smWidth: spacing(32),
  smHeight: spacing(16),
  smFontSize: fontSize(12),
  mdWidth: spacing(44),
  mdHeight: spacing(24),
  mdFontSize: fontSize(13),
  lgWidth: spacing(56),
  lgHeight: spacing(32),
  lgFontSize: fontSize(16),
  xlWidth: spacing(68),
  xlHeight: spacing(48),
  xlFontSize: fontSize(18),
});

@customElement('tolva-toggle-switch')
export class TolvaToggleSwitch extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    fieldChromeStyles('tolva-toggle-switch'),
    sizeVariableRules(tolvaToggleSwitchStyles, { '--_w': 'Width', '--_h': 'Height', '--_font': 'FontSize' }),
    css`
      :host {
        display: inline-flex;
        flex-direction: column;
      }
      label {
        display: inline-flex;
        align-items: center;
        gap: 8px;
        cursor: pointer;
        font-size: var(--_font);
      }
      :host([label-position='left']) label {
        flex-direction: row-reverse;
        justify-content: flex-end;
      }
      input {
        position: absolute;
        opacity: 0;
        width: 1px;
        height: 1px;
        margin: -1px;
      }
      .track {
        position: relative;
        flex-shrink: 0;
        width: var(--_w);
        height: var(--_h);
        border-radius: 16px;
        border: 1px solid var(--tolva-control-default-border-color);
        background: var(--tolva-control-default-bg);
        transition: background-color 150ms ease-out;
      }
      .thumb {
        position: absolute;
        top: 2px;
        inset-inline-start: 2px;
        width: calc(var(--_h) - 6px);
        height: calc(var(--_h) - 6px);
        border-radius: calc(var(--_h) / 2);
        background: #ffffff;
        box-shadow: 0 1px 2px rgba(0, 0, 0, 0.3);
        transition:
          transform 150ms ease-out,
          width 150ms ease-out;
      }
      :host([toggled]) .track {
        background: var(--custom-color, var(--tolva-button-primary-default-bg));
        border-color: var(--custom-color, var(--tolva-button-primary-default-bg));
      }
      :host([toggled]) .thumb {
        transform: translateX(calc((var(--_w) - var(--_h)) * var(--tolva-inline-sign, 1)));
      }
      label:active .thumb {
        width: calc(var(--_h) - 2px);
      }
      :host([disabled]) .thumb {
        background: var(--tolva-element-text-color);
        opacity: 0.5;
        box-shadow: none;
      }
      input:focus-visible + .track {
        outline: 2px solid var(--tolva-element-focus-ring);
        outline-offset: 2px;
      }
    `,
  ];

  @property({ reflect: true }) size: ControlSize = 'md';
  @property({ type: Boolean, reflect: true }) loading = false;
  @property({ type: Boolean, reflect: true }) pressed = false;
  @property() error = '';
  @property({ attribute: false }) helperText = '';
  @property({ type: Boolean }) required = false;
  @property({ type: Boolean, reflect: true }) invalid = false;
  @property({ type: Boolean, reflect: true }) readonly = false;
  @property({ type: Boolean, reflect: true }) toggled = false;
  @property() label = '';
  @property({ reflect: true, attribute: 'label-position' }) labelPosition: 'left' | 'right' = 'right';
  @property() color = '';
  @query('input') private m_input!: HTMLInputElement | null;

  override focus(options?: FocusOptions): void {
    this.m_input?.focus(options);
  }

  toggle(): void {
    if (this.disabled || this.readonly) return;
    this.toggled = !this.toggled;
    this.emitEvent('tolva-toggle-switch-change', { toggled: this.toggled });
  }

  protected override willUpdate(changed: PropertyValues): void {
    syncInvalidFromError(this, changed);
    if (changed.has('color')) {
      if (this.color) this.style.setProperty('--custom-color', this.color);
      else this.style.removeProperty('--custom-color');
    }
  }

  protected override render() {
    return html`<label id="label">
        <input
          type="checkbox"
          role="switch"
          aria-labelledby="label"
          aria-checked=${this.toggled ? 'true' : 'false'}
          aria-describedby=${describedBy(this)}
          .checked=${this.toggled}
          ?disabled=${this.disabled}
          @change=${this.onChange}
        /><span class="track"><span class="thumb"></span></span>${this.label
          ? html`<span class="text">${this.label}</span>`
          : nothing}
      </label>
      ${fieldMessage(this)}`;
  }

  private onChange(event: Event): void {
    event.stopPropagation();
    const input = event.target as HTMLInputElement;
    if (this.disabled || this.readonly) {
      input.checked = this.toggled;
      return;
    }
    this.toggled = input.checked;
    this.emitEvent('tolva-toggle-switch-change', { toggled: this.toggled });
  }
}

export function defineTolvaToggleSwitch(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-toggle-switch')) registry.define('tolva-toggle-switch', TolvaToggleSwitch);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-toggle-switch': TolvaToggleSwitch;
  }
}
