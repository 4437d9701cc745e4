// tolva-textarea: a multi-line field with an optional counter and automatic height.
import { css, html, nothing, type PropertyValues } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { live } from 'lit/directives/live.js';
import { TolvaElement } from '../base/tolva-element.ts';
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
import { sizeVariableRules, type ControlSize } from './shared.ts';

export const tolvaTextareaStyles = defineStyles('tolva-textarea', {
  ...fieldChrome(),
  smPadding: spacing(4),
  smFontSize: fontSize(12),
  smRadius: radius(4),
  mdPadding: spacing(8),
  mdFontSize: fontSize(13),
  mdRadius: radius(6),
  lgPadding: spacing(12),
  lgFontSize: fontSize(14),
  lgRadius: radius(8),
  xlPadding: spacing(16),
  xlFontSize: fontSize(16),
  xlRadius: radius(12),
  maxHeight: spacing(300),
});

@customElement('tolva-textarea')
export class TolvaTextarea extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    fieldChromeStyles('tolva-textarea'),
    sizeVariableRules(tolvaTextareaStyles, { '--_pad': 'Padding', '--_font': 'FontSize', '--_radius': 'Radius' }),
    controlLookRules('textarea', 'textarea:focus'),
    css`
      :host {
        display: inline-flex;
        min-width: 0;
      }
      .field {
        width: 100%;
      }
      textarea {
        font: inherit;
        font-size: var(--_font);
        padding: var(--_pad);
        border-radius: var(--_radius);
        outline: none;
        resize: var(--tolva-textarea-resize, vertical);
        min-height: auto;
        max-height: var(--tolva-textarea-max-height);
        user-select: text;
        -webkit-user-select: text;
      }
      .counter {
        align-self: flex-end;
        font-size: 11px;
        opacity: 0.7;
      }
      .counter.over {
        color: var(--tolva-textarea-field-error-color);
        opacity: 1;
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
  @property() placeholder = '';
  @property({ type: Number }) rows = 3;
  @property({ type: Number }) maxlength: number | undefined;
  @property() resize = 'vertical';
  @property({ type: Boolean, attribute: 'auto-resize' }) autoResize = false;
  @property({ type: Boolean, reflect: true }) readonly = false;
  @property() autocomplete = '';
  @property({ type: Boolean, attribute: 'show-count' }) showCount = false;
  @property({ type: Boolean, reflect: true, attribute: 'has-value' }) hasValue = false;
  @query('textarea') private m_textarea!: HTMLTextAreaElement | null;

  override focus(options?: FocusOptions): void {
    this.m_textarea?.focus(options);
  }
  override blur(): void {
    this.m_textarea?.blur();
  }
  select(): void {
    this.m_textarea?.select();
  }
  setSelectionRange(start: number, end: number): void {
    this.m_textarea?.setSelectionRange(start, end);
  }

  protected override willUpdate(changed: PropertyValues): void {
    syncInvalidFromError(this, changed);
    this.hasValue = this.value !== '';
    if (changed.has('resize')) this.style.setProperty('--tolva-textarea-resize', this.resize);
  }

  protected override updated(changed: PropertyValues): void {
    if (this.autoResize && (changed.has('value') || changed.has('autoResize') || !this.hasUpdated)) this.fitHeight();
  }

  protected override firstUpdated(): void {
    if (this.autoResize) this.fitHeight();
  }

  protected override render() {
    const length = this.value.length;
    const counter =
      this.showCount && this.maxlength !== undefined
        ? html`<div class="counter ${length > this.maxlength ? 'over' : ''}">${length} / ${this.maxlength}</div>`
        : nothing;
    return html`<div class="field">
      ${fieldLabel(this)}
      <textarea
        id=${FIELD_CONTROL_ID}
        .value=${live(this.value)}
        placeholder=${this.placeholder || nothing}
        rows=${this.rows}
        maxlength=${this.maxlength ?? nothing}
        autocomplete=${(this.autocomplete || nothing) as never}
        ?required=${this.required}
        ?readonly=${this.readonly}
        ?disabled=${this.disabled}
        aria-invalid=${this.invalid ? 'true' : 'false'}
        aria-describedby=${describedBy(this)}
        @input=${this.onInput}
        @change=${this.forward('tolva-textarea-change')}
        @focus=${this.forward('tolva-textarea-focus')}
        @blur=${this.forward('tolva-textarea-blur')}
      ></textarea>
      ${counter} ${fieldMessage(this)}
    </div>`;
  }

  private onInput(event: Event): void {
    event.stopPropagation();
    this.value = (event.target as HTMLTextAreaElement).value;
    this.emitEvent('tolva-textarea-input', { value: this.value });
    if (this.autoResize) this.fitHeight();
  }

  private forward(name: string) {
    return (event: Event) => {
      if (event.type === 'change') event.stopPropagation();
      this.emitEvent(name, { value: this.value });
    };
  }

  // Height to the content, but never below the rows (with padding and borders).
  private fitHeight(): void {
    const area = this.m_textarea;
    if (!area) return;
    area.style.height = 'auto';
    const style = getComputedStyle(area);
    const fontSizePx = Number.parseFloat(style.fontSize) || 13;
    const parsedLine = Number.parseFloat(style.lineHeight);
    const lineHeight = Number.isFinite(parsedLine) ? parsedLine : 1.2 * fontSizePx;
    const chrome =
      Number.parseFloat(style.paddingTop) +
      Number.parseFloat(style.paddingBottom) +
      Number.parseFloat(style.borderTopWidth) +
      Number.parseFloat(style.borderBottomWidth);
    area.style.height = `${Math.max(area.scrollHeight, this.rows * lineHeight + chrome)}px`;
  }
}

export function defineTolvaTextarea(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-textarea')) registry.define('tolva-textarea', TolvaTextarea);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-textarea': TolvaTextarea;
  }
}
