// tolva-input: a text field whose value stays put while the user types. Focus starts a
// draft, typing sends input events with the draft, and only the native change or blur
// commits it to `value`. A number field on a touch-first device is a spinbutton that opens
// the numeric keypad in a portal instead of a native text box.
import { css, html, nothing, type PropertyValues } from 'lit';
import { property, query, state } from 'lit/decorators.js';
import { live } from 'lit/directives/live.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { OverlayPortal } from '../base/overlay-portal.ts';
import { defineStyles, fieldChrome, fontSize, radius, spacing } from '../tokens/index.ts';
import { controlLookRules } from './control-look.ts';
import {
  describedBy,
  FIELD_CONTROL_ID,
  fieldChromeStyles,
  fieldLabel,
  fieldMessage,
  syncInvalidFromError,
} from './field-chrome.ts';
import { defineTolvaNumericKeypad, type TolvaNumericKeypad } from './tolva-numeric-keypad.ts';
import { sizeVariableRules, varsOf, type ControlSize } from './shared.ts';
import { documentInteger, isTouchFirst } from './touch-first.ts';

export const tolvaInputStyles = defineStyles('tolva-input', {
  ...fieldChrome(),
  smHeight: spacing(24),
  smPaddingX: spacing(4),
  smPaddingY: spacing(2),
  smFontSize: fontSize(11),
  smRadius: radius(4),
  mdHeight: spacing(28),
  mdPaddingX: spacing(8),
  mdPaddingY: spacing(4),
  mdFontSize: fontSize(12),
  mdRadius: radius(6),
  lgHeight: spacing(36),
  lgPaddingX: spacing(12),
  lgPaddingY: spacing(8),
  lgFontSize: fontSize(13),
  lgRadius: radius(8),
  xlHeight: spacing(44),
  xlPaddingX: spacing(24),
  xlPaddingY: spacing(8),
  xlFontSize: fontSize(14),
  xlRadius: radius(12),
  iconSize: spacing(16),
  iconSlot: spacing(48),
  clearSize: spacing(24),
});
const v = varsOf(tolvaInputStyles);

type EditPhase = 'idle' | 'focused' | 'dirty';

export class TolvaInput extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    fieldChromeStyles('tolva-input'),
    sizeVariableRules(tolvaInputStyles, {
      '--_height': 'Height',
      '--_px': 'PaddingX',
      '--_py': 'PaddingY',
      '--_font': 'FontSize',
      '--_radius': 'Radius',
    }),
    controlLookRules('.box', '.box:focus-within, :host([armed]) .box'),
    css`
      :host {
        display: inline-flex;
        min-width: 0;
      }
      .field {
        width: 100%;
      }
      .box {
        display: flex;
        align-items: center;
        height: var(--_height);
        padding: 0 var(--_px);
        gap: 4px;
        border-radius: var(--_radius);
        font-size: var(--_font);
        cursor: text;
      }
      input,
      .spin {
        all: unset;
        flex: 1;
        min-width: 0;
        height: 100%;
        font: inherit;
        color: inherit;
        user-select: text;
        -webkit-user-select: text;
      }
      input[type='number'],
      .spin,
      .suffix {
        direction: ltr;
      }
      .spin {
        display: flex;
        align-items: center;
        cursor: pointer;
        user-select: none;
      }
      .placeholder {
        opacity: 0.5;
      }
      .icon {
        display: inline-flex;
        justify-content: center;
        --tolva-icon-size: ${v('iconSize')};
      }
      .clear {
        all: unset;
        display: inline-flex;
        align-items: center;
        justify-content: center;
        width: ${v('clearSize')};
        height: ${v('clearSize')};
        border-radius: 50%;
        cursor: pointer;
      }
      .clear:hover {
        background: rgba(127, 127, 127, 0.15);
      }
      .suffix {
        opacity: 0.7;
      }
    `,
  ];

  @property() label = '';
  @property() error = '';
  @property({ attribute: false }) helperText = '';
  @property({ type: Boolean }) required = false;
  @property({ type: Boolean, reflect: true }) invalid = false;
  @property({ reflect: true }) size: ControlSize = 'md';
  @property() value = '';
  @property() type = 'text';
  @property() placeholder = '';
  @property() pattern = '';
  @property() min = '';
  @property() max = '';
  @property() step = '';
  @property({ type: Boolean }) clearable = false;
  @property() icon = '';
  @property({ attribute: 'icon-position' }) iconPosition: 'start' | 'end' = 'start';
  @property({ type: Boolean, reflect: true }) readonly = false;
  @property() autocomplete = '';
  @property({ type: Number }) maxlength: number | undefined;
  @property({ type: Boolean, reflect: true, attribute: 'has-value' }) hasValue = false;
  @property() suffix = '';
  @property({ type: Boolean, reflect: true }) armed = false;

  @state() private m_phase: EditPhase = 'idle';
  @state() private m_draft = '';
  @query('input') private m_input!: HTMLInputElement | null;
  @query('.spin') private m_spin!: HTMLElement | null;
  private m_keypad: { portal: OverlayPortal; element: TolvaNumericKeypad } | undefined;

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.closeKeypad();
  }

  override focus(options?: FocusOptions): void {
    (this.m_input ?? this.m_spin)?.focus(options);
  }

  override blur(): void {
    (this.m_input ?? this.m_spin)?.blur();
  }

  select(): void {
    this.m_input?.select();
  }

  checkValidity(): boolean {
    return this.m_input ? this.m_input.checkValidity() : true;
  }

  reportValidity(): boolean {
    return this.m_input ? this.m_input.reportValidity() : true;
  }

  // The edit phase, for callers that mirror it (the value they see stays put until commit).
  get editPhase(): EditPhase {
    return this.m_phase;
  }

  private get displayed(): string {
    return this.m_phase === 'idle' ? this.value : this.m_draft;
  }

  private get keypadMode(): boolean {
    return this.type === 'number' && !this.disabled && !this.readonly && isTouchFirst(this.ownerDocument);
  }

  protected override willUpdate(changed: PropertyValues): void {
    syncInvalidFromError(this, changed);
    if (changed.has('value') && this.m_phase !== 'idle') this.m_draft = this.value;
    this.hasValue = this.displayed !== '';
  }

  protected override render() {
    const icon = this.icon ? html`<span class="icon"><tolva-icon icon=${this.icon}></tolva-icon></span>` : nothing;
    const iconAtEnd = this.iconPosition === 'end' && !this.clearable;
    const showClear = this.clearable && !this.readonly && !this.disabled && this.displayed !== '';
    return html`<div class="field">
      ${fieldLabel(this)}
      <div class="box">
        ${iconAtEnd ? nothing : icon}${this.keypadMode ? this.renderSpinbutton() : this.renderNative()}${this.suffix
          ? html`<span class="suffix">${this.suffix}</span>`
          : nothing}${showClear
          ? html`<button class="clear" type="button" tabindex="-1" aria-label="Clear input" @click=${this.clear}>
              ×
            </button>`
          : nothing}${iconAtEnd ? icon : nothing}
      </div>
      ${fieldMessage(this)}
    </div>`;
  }

  private renderNative() {
    return html`<input
      id=${FIELD_CONTROL_ID}
      type=${this.type}
      .value=${live(this.displayed)}
      placeholder=${this.placeholder || nothing}
      pattern=${this.pattern || nothing}
      min=${this.min || nothing}
      max=${this.max || nothing}
      step=${this.step || nothing}
      autocomplete=${(this.autocomplete || nothing) as never}
      maxlength=${this.maxlength ?? nothing}
      ?required=${this.required}
      ?readonly=${this.readonly}
      ?disabled=${this.disabled}
      aria-invalid=${this.invalid ? 'true' : 'false'}
      aria-describedby=${describedBy(this)}
      @focus=${this.onFocus}
      @input=${this.onInput}
      @change=${this.onChange}
      @blur=${this.onBlur}
    />`;
  }

  private renderSpinbutton() {
    const numeric = Number(this.value);
    return html`<div
      class="spin"
      id=${FIELD_CONTROL_ID}
      role="spinbutton"
      tabindex="0"
      aria-valuenow=${this.value !== '' && Number.isFinite(numeric) ? numeric : nothing}
      aria-valuemin=${this.min || nothing}
      aria-valuemax=${this.max || nothing}
      aria-label=${this.label || nothing}
      aria-invalid=${this.invalid ? 'true' : 'false'}
      aria-describedby=${describedBy(this)}
      @click=${this.openKeypad}
      @keydown=${(event: KeyboardEvent) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        this.openKeypad();
      }}
    >
      ${this.value !== '' ? this.value : html`<span class="placeholder">${this.placeholder}</span>`}
    </div>`;
  }

  private onFocus(event: FocusEvent): void {
    this.m_draft = (event.target as HTMLInputElement).value;
    this.m_phase = 'focused';
    this.emitEvent('tolva-input-focus', { value: this.value });
  }

  private onInput(event: Event): void {
    event.stopPropagation();
    this.m_draft = (event.target as HTMLInputElement).value;
    this.m_phase = 'dirty';
    this.emitEvent('tolva-input-input', { value: this.m_draft });
  }

  private onChange(event: Event): void {
    event.stopPropagation();
    this.value = (event.target as HTMLInputElement).value;
    this.m_draft = this.value;
    this.m_phase = 'focused';
    this.emitEvent('tolva-input-change', { value: this.value });
  }

  private onBlur(): void {
    if (this.m_phase !== 'idle') this.value = this.m_draft;
    this.m_phase = 'idle';
    this.emitEvent('tolva-input-blur', { value: this.value });
  }

  private clear(event: Event): void {
    event.stopPropagation();
    this.m_draft = '';
    this.value = '';
    this.m_input?.focus();
    this.emitEvent('tolva-input-change', { value: '' });
  }

  // ---- keypad -----------------------------------------------------------------------------

  private keypadZIndex(): number {
    const own = Number.parseInt(this.getCSSProperty('--tolva-numeric-keypad-z-index'), 10);
    if (Number.isFinite(own)) return own;
    return (documentInteger(this.ownerDocument, '--z-modal') ?? 400) + 50;
  }

  private openKeypad(): void {
    if (this.m_keypad || !this.keypadMode) return;
    defineTolvaNumericKeypad(this.ownerDocument.defaultView?.customElements ?? customElements);
    const portal = new OverlayPortal({
      host: this,
      rootClassName: 'tolva-numeric-keypad-portal-root',
      contentClassName: 'tolva-numeric-keypad-portal-panel',
      touchAction: 'none',
      resolveZIndex: () => this.keypadZIndex(),
    });
    const content = portal.ensureContent();
    portal.syncHostCssVars('--tolva-');
    const font = getComputedStyle(this);
    Object.assign(content.style, { fontFamily: font.fontFamily, fontSize: font.fontSize, lineHeight: font.lineHeight });
    const element = this.ownerDocument.createElement('tolva-numeric-keypad') as TolvaNumericKeypad;
    Object.assign(element, {
      value: this.value,
      label: this.label,
      suffix: this.suffix,
      min: this.min,
      max: this.max,
      step: this.step,
    });
    element.addEventListener('keypad-commit', this.onKeypadCommit);
    element.addEventListener('keypad-cancel', this.onKeypadCancel);
    content.append(element);
    this.m_keypad = { portal, element };
    this.armed = true;
  }

  private readonly onKeypadCommit = (event: Event) => {
    const value = String((event as CustomEvent<{ value: string }>).detail.value);
    this.value = value;
    this.emitEvent('tolva-input-input', { value });
    this.emitEvent('tolva-input-change', { value });
    this.closeKeypad();
  };

  private readonly onKeypadCancel = () => this.closeKeypad();

  private closeKeypad(): void {
    const keypad = this.m_keypad;
    if (!keypad) return;
    this.m_keypad = undefined;
    keypad.element.removeEventListener('keypad-commit', this.onKeypadCommit);
    keypad.element.removeEventListener('keypad-cancel', this.onKeypadCancel);
    keypad.portal.destroy();
    this.armed = false;
    this.m_spin?.blur();
  }
}

export function defineTolvaInput(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-input')) registry.define('tolva-input', TolvaInput);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-input': TolvaInput;
  }
}
