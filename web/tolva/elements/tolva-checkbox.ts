// tolva-checkbox: a visually hidden native checkbox carries the state and the keyboard; the
// visible part is a box with a check mark or a bar, or with variant "switch" a track and
// thumb. Readonly puts the native state back and sends nothing.
import { css, html, nothing, svg, type PropertyValues } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, fieldChrome, fontSize, radius, semantic, spacing, text, border } from '../tokens/index.ts';
import {
  describedBy,
  FIELD_CONTROL_ID,
  fieldChromeStyles,
  fieldMessage,
  syncInvalidFromError,
} from './field-chrome.ts';
import { sizeVariableRules, varsOf, type ControlSize } from './shared.ts';

export const tolvaCheckboxStyles = defineStyles('tolva-checkbox', {
  ...fieldChrome(),
  smBoxSize: spacing(16),
  smSwitchWidth: spacing(36),
  smSwitchHeight: spacing(20),
  smLabelFontSize: fontSize(11),
  smGap: spacing(4),
  mdBoxSize: spacing(20),
  mdSwitchWidth: spacing(44),
  mdSwitchHeight: spacing(24),
  mdLabelFontSize: fontSize(13),
  mdGap: spacing(8),
  lgBoxSize: spacing(24),
  lgSwitchWidth: spacing(52),
  lgSwitchHeight: spacing(28),
  lgLabelFontSize: fontSize(14),
  lgGap: spacing(8),
  xlBoxSize: spacing(28),
  xlSwitchWidth: spacing(60),
  xlSwitchHeight: spacing(32),
  xlLabelFontSize: fontSize(16),
  xlGap: spacing(12),
  radius: radius(4),
  boxBg: semantic('background.primary.color'),
  boxBorder: border('secondary'),
  checkedBg: semantic('background.accent.color'),
  checkedBorderColor: semantic('border.accent.color'),
  checkColor: text('onAccent'),
  labelColor: text('primary'),
  focusRing: semantic('focus.ring.color'),
});
const v = varsOf(tolvaCheckboxStyles);

@customElement('tolva-checkbox')
export class TolvaCheckbox extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    fieldChromeStyles('tolva-checkbox'),
    sizeVariableRules(tolvaCheckboxStyles, {
      '--_box': 'BoxSize',
      '--_sw': 'SwitchWidth',
      '--_sh': 'SwitchHeight',
      '--_font': 'LabelFontSize',
      '--_gap': 'Gap',
    }),
    css`
      :host {
        display: inline-flex;
        width: var(--tolva-checkbox-width, auto);
        max-width: var(--tolva-checkbox-max-width, none);
      }
      .row {
        display: flex;
        flex-wrap: var(--tolva-checkbox-flex-wrap, wrap);
        align-items: center;
        gap: var(--_gap);
        cursor: pointer;
      }
      :host([label-position='left']) .row {
        flex-direction: row-reverse;
        justify-content: flex-end;
      }
      .control {
        position: relative;
        display: inline-flex;
        flex-shrink: 0;
      }
      input {
        position: absolute;
        width: 1px;
        height: 1px;
        margin: -1px;
        overflow: hidden;
        clip: rect(0, 0, 0, 0);
        border: 0;
        opacity: 0;
      }
      .box {
        display: inline-flex;
        align-items: center;
        justify-content: center;
        width: var(--tolva-checkbox-size, var(--_box, 20px));
        height: var(--tolva-checkbox-size, var(--_box, 20px));
        border: ${v('boxBorder')};
        border-radius: ${v('radius')};
        background: ${v('boxBg')};
        transition-property: background, border-color, color, opacity, transform, box-shadow;
        transition-duration: 150ms;
        transition-timing-function: ease-out;
      }
      .control:active .box {
        transform: scale(0.95);
      }
      :host([toggled]) .box,
      :host([indeterminate]) .box {
        background: ${v('checkedBg')};
        border-color: ${v('checkedBorderColor')};
      }
      .check {
        width: 60%;
        height: 60%;
        color: ${v('checkColor')};
        opacity: 0;
        transform: scale(0.8);
        transition-property: background, border-color, color, opacity, transform, box-shadow;
        transition-duration: 150ms;
        transition-timing-function: ease-out;
      }
      :host([toggled]:not([indeterminate])) .check {
        opacity: 1;
        transform: scale(1);
      }
      .bar {
        width: 50%;
        height: 2px;
        background: ${v('checkColor')};
      }
      .track {
        position: relative;
        width: var(--tolva-checkbox-switch-width, var(--_sw));
        height: var(--tolva-checkbox-switch-height, var(--_sh));
        border-radius: 9999px;
        border: ${v('boxBorder')};
        background: ${v('boxBg')};
        transition-property: background, border-color, color, opacity, transform, box-shadow;
        transition-duration: 150ms;
        transition-timing-function: ease-out;
      }
      .thumb {
        position: absolute;
        top: 2px;
        inset-inline-start: 2px;
        width: calc(var(--tolva-checkbox-switch-height, var(--_sh)) - 6px);
        height: calc(var(--tolva-checkbox-switch-height, var(--_sh)) - 6px);
        border-radius: 50%;
        background: #ffffff;
        transition: transform 150ms ease-out;
      }
      :host([toggled]) .track {
        background: ${v('checkedBg')};
        border-color: ${v('checkedBorderColor')};
      }
      :host([toggled]) .thumb {
        transform: translateX(
          calc(
            (var(--tolva-checkbox-switch-width, var(--_sw)) - var(--tolva-checkbox-switch-height, var(--_sh))) *
              var(--tolva-inline-sign, 1)
          )
        );
      }
      input:focus-visible + .box,
      input:focus-visible + .track {
        outline: 2px solid ${v('focusRing')};
        outline-offset: 2px;
      }
      .text {
        display: var(--tolva-checkbox-label-display, inline);
        min-width: var(--tolva-checkbox-label-min-width, auto);
        flex: var(--tolva-checkbox-label-flex, 0 1 auto);
        white-space: var(--tolva-checkbox-label-white-space, normal);
        overflow: var(--tolva-checkbox-label-overflow, visible);
        text-overflow: var(--tolva-checkbox-label-text-overflow, clip);
        font-size: var(--_font);
        color: ${v('labelColor')};
      }
      .field-error,
      .field-helper {
        flex-basis: 100%;
      }
    `,
  ];

  @property({ type: Boolean, reflect: true }) loading = false;
  @property({ type: Boolean, reflect: true }) pressed = false;
  @property({ reflect: true }) size: ControlSize = 'md';
  @property() error = '';
  @property({ attribute: false }) helperText = '';
  @property({ type: Boolean }) required = false;
  @property({ type: Boolean, reflect: true }) invalid = false;
  @property({ type: Boolean, reflect: true }) readonly = false;
  @property({ type: Boolean, reflect: true }) toggled = false;
  @property({ type: Boolean, reflect: true }) indeterminate = false;
  @property({ reflect: true }) variant = 'checkbox';
  @property() label = '';
  @property({ reflect: true, attribute: 'label-position' }) labelPosition: 'left' | 'right' = 'right';
  @query('input') private m_input!: HTMLInputElement | null;

  constructor() {
    super();
    // A click on the host itself, outside the inner parts, works like a click on the box.
    this.addEventListener('click', (event) => {
      if (event.composedPath()[0] === this) this.clickNative();
    });
  }

  override focus(options?: FocusOptions): void {
    this.m_input?.focus(options);
  }

  toggle(): void {
    if (this.disabled || this.readonly) return;
    this.toggled = !this.toggled;
    this.indeterminate = false;
    this.emitEvent('tolva-checkbox-change', { toggled: this.toggled });
  }

  protected override willUpdate(changed: PropertyValues): void {
    syncInvalidFromError(this, changed);
  }

  protected override render() {
    const isSwitch = this.variant !== 'checkbox';
    const visual = isSwitch
      ? html`<span class="track"><span class="thumb"></span></span>`
      : html`<span class="box"
          >${this.indeterminate
            ? html`<span class="bar"></span>`
            : html`<svg class="check" viewBox="0 0 16 16" aria-hidden="true">
                ${svg`<path d="M3 8 L6.5 11.5 L13 5" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>`}
              </svg>`}</span
        >`;
    return html`<div class="row">
      <label class="control">
        <input
          id=${FIELD_CONTROL_ID}
          type="checkbox"
          role=${isSwitch ? 'switch' : 'checkbox'}
          .checked=${this.toggled}
          .indeterminate=${this.indeterminate}
          ?disabled=${this.disabled}
          ?required=${this.required}
          aria-checked=${this.indeterminate ? 'mixed' : this.toggled ? 'true' : 'false'}
          aria-label=${this.label || (isSwitch ? 'Switch' : 'Checkbox')}
          aria-invalid=${this.invalid ? 'true' : 'false'}
          aria-describedby=${describedBy(this)}
          @change=${this.onChange}
        />${visual}
      </label>
      ${this.label ? html`<span class="text" @click=${this.clickNative}>${this.label}</span>` : nothing}
      ${fieldMessage(this)}
    </div>`;
  }

  private clickNative(): void {
    if (!this.disabled && !this.readonly) this.m_input?.click();
  }

  private onChange(event: Event): void {
    event.stopPropagation();
    const input = event.target as HTMLInputElement;
    if (this.readonly) {
      input.checked = this.toggled;
      return;
    }
    this.toggled = input.checked;
    this.indeterminate = false;
    this.emitEvent('tolva-checkbox-change', { toggled: this.toggled });
  }
}

export function defineTolvaCheckbox(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-checkbox')) registry.define('tolva-checkbox', TolvaCheckbox);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-checkbox': TolvaCheckbox;
  }
}
