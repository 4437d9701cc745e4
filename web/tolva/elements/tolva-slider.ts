// tolva-slider: a range over a linear or exponential scale, with an optional typed-in value,
// ticks and a value tip. It drags with its own pointer capture, so a slider inside a canvas
// panel never starts a canvas gesture.
import { css, html, nothing, type PropertyValues } from 'lit';
import { property, query, state } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, fieldChrome, spacing } from '../tokens/index.ts';
import {
  checkScale,
  fromNormalized,
  numberText,
  parseTypedNumber,
  snap,
  snapAndClamp,
  tickCount,
  toNormalized,
  type ExpStop,
  type SliderScale,
} from '../numeric/slider-scale.ts';
import { describedBy, fieldChromeStyles, fieldLabel, fieldMessage, syncInvalidFromError } from './field-chrome.ts';
import { sizeVariableRules, varsOf, type ControlSize } from './shared.ts';

export const tolvaSliderStyles = defineStyles('tolva-slider', {
  ...fieldChrome(),
  smTrackArea: spacing(20),
  mdTrackArea: spacing(16),
  lgTrackArea: spacing(24),
  xlTrackArea: spacing(32),
  smGap: spacing(8),
  mdGap: spacing(12),
  lgGap: spacing(16),
  xlGap: spacing(24),
  smInputWidth: spacing(56),
  mdInputWidth: spacing(64),
  lgInputWidth: spacing(80),
  xlInputWidth: spacing(96),
  trackHeight: spacing(4),
  thumbSize: spacing(12),
});
const v = varsOf(tolvaSliderStyles);

export class TolvaSlider extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    fieldChromeStyles('tolva-slider'),
    sizeVariableRules(tolvaSliderStyles, { '--_area': 'TrackArea', '--_gap': 'Gap', '--_input': 'InputWidth' }),
    css`
      :host {
        display: block;
      }
      .row {
        display: flex;
        align-items: center;
        gap: var(--_gap);
      }
      .track-area {
        position: relative;
        flex: 1;
        height: var(--_area);
        display: flex;
        align-items: center;
        touch-action: none;
      }
      .track {
        position: absolute;
        left: 0;
        right: 0;
        height: ${v('trackHeight')};
        border-radius: 9999px;
        background: var(--tolva-control-default-bg);
        border: 1px solid var(--tolva-control-default-border-color);
        pointer-events: none;
      }
      .fill {
        position: absolute;
        inset-inline-start: 0;
        height: ${v('trackHeight')};
        border-radius: 9999px;
        background: var(--tolva-element-focus-ring);
        pointer-events: none;
      }
      input[type='range'] {
        position: relative;
        width: 100%;
        margin: 0;
        background: transparent;
        appearance: none;
        height: var(--_area);
        cursor: pointer;
      }
      input[type='range']::-webkit-slider-thumb {
        appearance: none;
        width: ${v('thumbSize')};
        height: ${v('thumbSize')};
        border-radius: 50%;
        background: var(--tolva-control-default-bg);
        border: 2px solid var(--tolva-element-focus-ring);
      }
      .tip {
        position: absolute;
        bottom: 100%;
        transform: translateX(-50%);
        padding: 4px 8px;
        font-size: 11px;
        border-radius: 4px;
        background: var(--tolva-surface-primary-bg);
        box-shadow: var(--tolva-surface-primary-shadow);
        visibility: hidden;
        pointer-events: none;
        white-space: nowrap;
      }
      :host([data-dragging]) .tip,
      .track-area:active .tip {
        visibility: visible;
      }
      .ticks {
        position: absolute;
        left: 0;
        right: 0;
        top: 100%;
        height: 8px;
        pointer-events: none;
      }
      .tick {
        position: absolute;
        width: 1px;
        height: 8px;
        background: var(--tolva-control-default-border-color);
      }
      .value {
        min-width: 64px;
        text-align: end;
        font-variant-numeric: tabular-nums;
      }
      .typed {
        width: var(--_input);
        font: inherit;
        padding: 2px 6px;
        border-radius: 4px;
        border: 1px solid var(--tolva-control-default-border-color);
        background: var(--tolva-control-default-bg);
        color: inherit;
        direction: ltr;
        user-select: text;
      }
    `,
  ];

  @property({ reflect: true }) size: ControlSize = 'md';
  @property() label = '';
  @property() error = '';
  @property({ attribute: false }) helperText = '';
  @property({ type: Boolean }) required = false;
  @property({ type: Boolean, reflect: true }) invalid = false;
  @property({ type: Boolean, reflect: true }) readonly = false;
  @property({ type: Number }) value = 0;
  @property({ type: Number }) min = 0;
  @property({ type: Number }) max = 100;
  @property({ type: Number }) step = 1;
  @property({ type: Boolean, attribute: 'show-value' }) showValue = false;
  @property({ type: Boolean, attribute: 'show-input' }) showInput = false;
  @property({ type: Boolean, attribute: 'show-ticks' }) showTicks = false;
  @property() unit = '';
  @property({ reflect: true }) scale: 'linear' | 'exp' = 'linear';
  @property({ type: Number, attribute: 'exp-gamma' }) expGamma: number | undefined;
  @property({ attribute: false }) expStops: ExpStop[] | undefined;

  @state() private m_editing = false;
  @state() private m_draft = '';
  private m_dragPointer: number | undefined;
  private m_lastCommitted: number | undefined;
  @query('input[type="range"]') private m_range!: HTMLInputElement | null;
  @query('.track-area') private m_area!: HTMLElement | null;

  // Shows v clamped to the range, without snapping and without events.
  setValue(value: number): void {
    this.value = Math.min(this.max, Math.max(this.min, value));
  }

  private get scaleSettings(): SliderScale {
    return { min: this.min, max: this.max, scale: this.scale, expGamma: this.expGamma, expStops: this.expStops };
  }

  private get isExp(): boolean {
    return this.scale === 'exp';
  }

  private get displayText(): string {
    return numberText(this.value, this.step) + this.unit;
  }

  protected override willUpdate(changed: PropertyValues): void {
    syncInvalidFromError(this, changed);
  }

  protected override render() {
    checkScale(this.scaleSettings);
    const n = toNormalized(this.value, this.scaleSettings);
    const percent = `${n * 100}%`;
    const tip = this.min === 0 && this.max === 1 ? `${Math.round(n * 100)}%` : this.displayText;
    const ticks = this.showTicks ? tickCount(this.min, this.max, this.step) : 0;
    const stop = (event: Event) => event.stopPropagation();
    return html`<div class="field">
      ${fieldLabel(this)}
      <div class="row" @pointerdown=${stop} @pointermove=${stop} @pointerup=${stop} @touchstart=${stop} @click=${stop}>
        <div class="track-area" @click=${() => this.m_range?.focus()}>
          <div class="track"></div>
          <div class="fill" style="width: ${percent}"></div>
          <input
            id="field-control"
            type="range"
            min=${this.isExp ? 0 : this.min}
            max=${this.isExp ? 1000 : this.max}
            step=${this.isExp ? 1 : this.step}
            .value=${String(this.isExp ? Math.round(n * 1000) : this.value)}
            ?disabled=${this.disabled || this.readonly}
            aria-label=${this.label || 'Slider'}
            aria-valuemin=${this.min}
            aria-valuemax=${this.max}
            aria-valuenow=${this.value}
            aria-valuetext=${this.displayText}
            aria-describedby=${describedBy(this)}
            @input=${this.onRangeInput}
            @change=${this.onRangeChange}
            @pointerdown=${this.onPointerDown}
            @pointermove=${this.onPointerMove}
            @pointerup=${this.onPointerEnd}
            @pointercancel=${this.onPointerEnd}
          />
          <div class="tip" style="inset-inline-start: ${percent}">${tip}</div>
          ${ticks > 1
            ? html`<div class="ticks">
                ${Array.from(
                  { length: ticks },
                  (_, i) => html`<span class="tick" style="left: ${(i / (ticks - 1)) * 100}%"></span>`,
                )}
              </div>`
            : nothing}
        </div>
        ${this.showInput
          ? html`<input
              class="typed"
              type="text"
              inputmode="decimal"
              aria-label=${this.label || 'Slider'}
              .value=${this.m_editing ? this.m_draft : numberText(this.value, this.step)}
              ?disabled=${this.disabled || this.readonly}
              @focus=${this.onTypedFocus}
              @input=${this.onTypedInput}
              @keydown=${this.onTypedKey}
              @blur=${this.commitTyped}
            />`
          : this.showValue
            ? html`<span class="value">${this.displayText}</span>`
            : nothing}
      </div>
      ${fieldMessage(this)}
    </div>`;
  }

  private fromRange(raw: number): number {
    const v = this.isExp ? fromNormalized(raw / 1000, this.scaleSettings) : raw;
    return snapAndClamp(v, this.min, this.max, this.step);
  }

  private onRangeInput(event: Event): void {
    event.stopPropagation();
    this.value = this.fromRange(Number((event.target as HTMLInputElement).value));
    this.emitEvent('tolva-slider-input', { value: this.value });
  }

  private onRangeChange(event: Event): void {
    event.stopPropagation();
    this.value = this.fromRange(Number((event.target as HTMLInputElement).value));
    this.emitEvent('tolva-slider-change', { value: this.value });
  }

  private setFromX(clientX: number): void {
    const rect = this.m_area?.getBoundingClientRect();
    if (!rect || rect.width === 0) return;
    const f = Math.min(rect.width, Math.max(0, clientX - rect.left)) / rect.width;
    const raw = this.isExp ? fromNormalized(f, this.scaleSettings) : this.min + f * (this.max - this.min);
    this.value = snapAndClamp(raw, this.min, this.max, this.step);
    if (this.m_range)
      this.m_range.value = String(
        this.isExp ? Math.round(toNormalized(this.value, this.scaleSettings) * 1000) : this.value,
      );
    this.emitEvent('tolva-slider-input', { value: this.value });
  }

  private onPointerDown(event: PointerEvent): void {
    if (this.disabled || this.readonly) return;
    const range = event.currentTarget as HTMLInputElement;
    if (typeof range.setPointerCapture !== 'function') {
      throw new Error('tolva-slider pointerdown missing setPointerCapture support');
    }
    event.preventDefault();
    range.focus();
    range.setPointerCapture(event.pointerId);
    this.m_dragPointer = event.pointerId;
    this.setAttribute('data-dragging', '');
    this.setFromX(event.clientX);
  }

  private onPointerMove(event: PointerEvent): void {
    if (event.pointerId !== this.m_dragPointer) return;
    this.setFromX(event.clientX);
  }

  private onPointerEnd(event: PointerEvent): void {
    if (event.pointerId !== this.m_dragPointer) return;
    const range = event.currentTarget as HTMLInputElement;
    if (typeof range.releasePointerCapture !== 'function') {
      throw new Error('tolva-slider pointerup missing releasePointerCapture support');
    }
    if (range.hasPointerCapture(event.pointerId)) range.releasePointerCapture(event.pointerId);
    this.m_dragPointer = undefined;
    this.removeAttribute('data-dragging');
    this.emitEvent('tolva-slider-change', { value: this.value });
  }

  private onTypedFocus(event: FocusEvent): void {
    this.m_editing = true;
    this.m_draft = numberText(this.value, this.step);
    const field = event.target as HTMLInputElement;
    requestAnimationFrame(() => field.select());
  }

  private onTypedInput(event: Event): void {
    event.stopPropagation();
    this.m_draft = (event.target as HTMLInputElement).value;
    const parsed = parseTypedNumber(this.m_draft);
    if (parsed !== undefined) this.emitEvent('tolva-slider-input', { value: snap(parsed, this.min, this.step) });
  }

  private onTypedKey(event: KeyboardEvent): void {
    const field = event.target as HTMLInputElement;
    if (event.key === 'Enter') {
      event.preventDefault();
      field.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.m_editing = false;
      field.value = numberText(this.value, this.step);
    } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      const size = this.step > 0 ? this.step : 1;
      const base = parseTypedNumber(this.m_draft) ?? this.value;
      const next = snapAndClamp(base + (event.key === 'ArrowUp' ? size : -size), this.min, this.max, this.step);
      this.m_draft = numberText(next, this.step);
      field.value = this.m_draft;
      this.emitEvent('tolva-slider-input', { value: next });
    }
  }

  private commitTyped(event: FocusEvent): void {
    if (!this.m_editing) return;
    this.m_editing = false;
    const parsed = parseTypedNumber(this.m_draft);
    const field = event.target as HTMLInputElement;
    if (parsed === undefined) {
      field.value = numberText(this.value, this.step);
      return;
    }
    this.value = snapAndClamp(parsed, this.min, this.max, this.step);
    this.m_lastCommitted = this.value;
    field.value = numberText(this.value, this.step);
    this.emitEvent('tolva-slider-change', { value: this.value });
  }

  // The value last committed through the typed field.
  get lastCommittedValue(): number | undefined {
    return this.m_lastCommitted;
  }
}

export function defineTolvaSlider(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-slider')) registry.define('tolva-slider', TolvaSlider);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-slider': TolvaSlider;
  }
}
