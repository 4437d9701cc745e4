// tesk-color-picker: a saturation/value square, a hue bar and a hex field editing one colour.
// It emits every colour while the user drags (tesk-picker-input), the colour at the end of a
// drag (tesk-picker-change) and a close request; it writes nothing itself. Drags follow
// window listeners, so they go on outside the picker. Always laid out left to right.
import { LitElement, css, html, type PropertyValues } from 'lit';
import { hsvFromColor, hsvToHex, hsvToRgb8, normalizeHexColor, type Hsv } from './hsv-color.ts';

export const COLOR_PICKER_TAG = 'tesk-color-picker';
export const PICKER_INPUT = 'tesk-picker-input';
export const PICKER_CHANGE = 'tesk-picker-change';
export const PICKER_CLOSE = 'tesk-picker-close';

const SQUARE_PX = 200;
const BAR_HEIGHT_PX = 20;
const PIXEL_RATIO = typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1;

type DragTarget = 'square' | 'hue' | null;

export class TeskColorPicker extends LitElement {
  static override properties = {
    color: { type: String },
    pickerTitle: { attribute: false },
    closeLabel: { attribute: false },
    hsv: { state: true },
  };

  static override styles = css`
    :host {
      display: flex;
      flex-direction: column;
      gap: 6px;
      direction: ltr;
      inline-size: ${SQUARE_PX}px;
      padding: 8px;
      color: var(--tesk-properties-panel-panel-text, #ffffff);
      background: var(--tesk-properties-panel-panel-bg, #212121);
      border-radius: 6px;
    }
    header {
      display: flex;
      align-items: center;
      gap: 6px;
      font-size: 11px;
      text-transform: uppercase;
      letter-spacing: 0.05em;
      color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
    }
    header span {
      flex: 1;
    }
    button.close {
      font: inherit;
      color: inherit;
      background: none;
      border: none;
      cursor: pointer;
      padding: 2px 4px;
      border-radius: 4px;
    }
    button.close:hover {
      background: var(--tesk-properties-panel-popover-item-hover-bg, rgba(255, 255, 255, 0.08));
    }
    .square,
    .hue {
      position: relative;
      inline-size: ${SQUARE_PX}px;
      cursor: crosshair;
      user-select: none;
      touch-action: none;
    }
    .square {
      block-size: ${SQUARE_PX}px;
    }
    .hue {
      block-size: ${BAR_HEIGHT_PX}px;
    }
    canvas {
      display: block;
      inline-size: 100%;
      block-size: 100%;
      border-radius: 4px;
    }
    .marker {
      position: absolute;
      inline-size: 12px;
      block-size: 12px;
      margin: -6px 0 0 -6px;
      border-radius: 50%;
      border: 2px solid #ffffff;
      box-shadow: 0 0 0 1px rgba(0, 0, 0, 0.6);
      box-sizing: border-box;
      pointer-events: none;
    }
    .bottom {
      display: flex;
      align-items: center;
      gap: 6px;
    }
    .preview {
      inline-size: 24px;
      block-size: 24px;
      border-radius: 4px;
      border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
      flex: none;
    }
    input {
      flex: 1;
      min-inline-size: 0;
      font: inherit;
      font-family: monospace;
      color: inherit;
      background: transparent;
      border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
      border-radius: 4px;
      padding: 3px 6px;
    }
  `;

  declare color: string;
  declare pickerTitle: string | undefined;
  declare closeLabel: string;
  declare hsv: Hsv;
  private lastKnown = '';
  private drag: DragTarget = null;
  private dragBox: DOMRect | null = null;

  constructor() {
    super();
    this.color = '#000000';
    this.pickerTitle = undefined;
    this.closeLabel = 'Close';
    this.hsv = { h: 0, s: 0, v: 0 };
  }

  /** The colour shown now, "#rrggbb". */
  get current(): string {
    return hsvToHex(this.hsv);
  }

  protected override willUpdate(changed: PropertyValues): void {
    // A colour the host passes back after the picker emitted it leaves the hue alone.
    if (changed.has('color') && this.color !== this.lastKnown) {
      this.lastKnown = this.color;
      this.hsv = hsvFromColor(this.color, this.hsv);
    }
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.stopDrag();
  }

  protected override render() {
    if (typeof this.pickerTitle !== 'string') throw new Error('tesk-color-picker: pickerTitle is required');
    const hex = this.current;
    return html`
      <header>
        <span>${this.pickerTitle}</span>
        <button class="close" aria-label=${this.closeLabel} title=${this.closeLabel} @click=${this.close}>✕</button>
      </header>
      <div class="square" @pointerdown=${(event: PointerEvent) => this.startDrag('square', event)}>
        <canvas class="sv" width=${SQUARE_PX * PIXEL_RATIO} height=${SQUARE_PX * PIXEL_RATIO}></canvas>
        <div class="marker" style="left: ${this.hsv.s * 100}%; top: ${(1 - this.hsv.v) * 100}%"></div>
      </div>
      <div class="hue" @pointerdown=${(event: PointerEvent) => this.startDrag('hue', event)}>
        <canvas class="bar" width=${SQUARE_PX * PIXEL_RATIO} height=${BAR_HEIGHT_PX * PIXEL_RATIO}></canvas>
      </div>
      <div class="bottom">
        <div class="preview" style="background: ${hex}"></div>
        <input
          class="hex"
          aria-label=${this.pickerTitle}
          spellcheck="false"
          .value=${hex}
          @change=${this.onHexChange}
        />
      </div>
    `;
  }

  protected override updated(): void {
    this.drawSquare();
    this.drawHueBar();
  }

  private drawSquare(): void {
    const canvas = this.renderRoot.querySelector<HTMLCanvasElement>('canvas.sv');
    if (!canvas) return;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('Failed to get 2d context for SV square');
    const { width: w, height: h } = canvas;
    const image = context.createImageData(w, h);
    const data = image.data;
    const hue = this.hsv.h;
    for (let y = 0; y < h; y++) {
      const v = 1 - y / (h - 1);
      for (let x = 0; x < w; x++) {
        const [r, g, b] = hsvToRgb8({ h: hue, s: x / (w - 1), v });
        const i = (y * w + x) * 4;
        data[i] = r;
        data[i + 1] = g;
        data[i + 2] = b;
        data[i + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  }

  private drawHueBar(): void {
    const canvas = this.renderRoot.querySelector<HTMLCanvasElement>('canvas.bar');
    if (!canvas) return;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('Failed to get 2d context for hue bar');
    const { width: w, height: h } = canvas;
    for (let x = 0; x < w; x++) {
      context.fillStyle = hsvToHex({ h: (x / (w - 1)) * 360, s: 1, v: 1 });
      context.fillRect(x, 0, 1, h);
    }
    const at = (this.hsv.h / 360) * (w - 1);
    const unit = PIXEL_RATIO;
    context.lineWidth = 2 * unit;
    context.strokeStyle = '#ffffff';
    context.beginPath();
    context.roundRect(at - 3 * unit, 0, 6 * unit, h, 2 * unit);
    context.stroke();
    context.lineWidth = unit;
    context.strokeStyle = '#000000';
    context.beginPath();
    context.roundRect(at - 2 * unit, unit, 4 * unit, h - 2 * unit, unit);
    context.stroke();
  }

  private startDrag(target: 'square' | 'hue', event: PointerEvent): void {
    if (event.button !== 0) return;
    event.preventDefault();
    this.stopDrag();
    this.drag = target;
    this.dragBox = (event.currentTarget as HTMLElement).getBoundingClientRect();
    addEventListener('pointermove', this.onMove);
    addEventListener('pointerup', this.onUp);
    addEventListener('pointercancel', this.onUp);
    this.apply(event);
  }

  private stopDrag(): void {
    removeEventListener('pointermove', this.onMove);
    removeEventListener('pointerup', this.onUp);
    removeEventListener('pointercancel', this.onUp);
    this.drag = null;
    this.dragBox = null;
  }

  private readonly onMove = (event: PointerEvent) => this.apply(event);

  private readonly onUp = () => {
    if (this.drag === null) return;
    this.stopDrag();
    this.lastKnown = this.current;
    this.emit(PICKER_CHANGE, this.lastKnown);
  };

  private apply(event: PointerEvent): void {
    const box = this.dragBox;
    if (this.drag === null || box === null) return;
    const across = clamp01((event.clientX - box.left) / box.width);
    const down = clamp01((event.clientY - box.top) / box.height);
    this.hsv = this.drag === 'square' ? { ...this.hsv, s: across, v: 1 - down } : { ...this.hsv, h: across * 360 };
    this.lastKnown = this.current;
    this.emit(PICKER_INPUT, this.lastKnown);
  }

  private readonly onHexChange = (event: Event) => {
    const field = event.currentTarget as HTMLInputElement;
    const hex = normalizeHexColor(field.value);
    if (hex === null) {
      field.value = this.current;
      return;
    }
    this.hsv = hsvFromColor(hex, this.hsv);
    this.lastKnown = hex;
    this.emit(PICKER_INPUT, hex);
    this.emit(PICKER_CHANGE, hex);
  };

  private readonly close = () => {
    this.dispatchEvent(new CustomEvent(PICKER_CLOSE, { bubbles: true, composed: true }));
  };

  private emit(type: string, color: string): void {
    this.dispatchEvent(new CustomEvent(type, { detail: color, bubbles: true, composed: true }));
  }
}

function clamp01(value: number): number {
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
}

export function defineColorPicker(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(COLOR_PICKER_TAG)) registry.define(COLOR_PICKER_TAG, TeskColorPicker);
}

declare global {
  interface HTMLElementTagNameMap {
    'tesk-color-picker': TeskColorPicker;
  }
}
