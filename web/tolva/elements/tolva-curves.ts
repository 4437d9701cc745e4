// tolva-curves: an editor of a tone curve through control points. The curve is a natural
// cubic spline sampled into a lookup table (numeric/curve-spline.ts), computed once per
// change of the points. Drawing coordinates run from 0 to 1 with y downwards.
import { css, html, nothing, svg, type PropertyValues } from 'lit';
import { property, query, state } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, fieldChrome } from '../tokens/index.ts';
import {
  buildLut,
  evaluateLut,
  insertionIndex,
  isLockedEnd,
  movePoint,
  normalizePoints,
  xBounds,
  type CurvePoint,
} from '../numeric/curve-spline.ts';
import { fieldChromeStyles, fieldLabel, fieldMessage, syncInvalidFromError } from './field-chrome.ts';

export const tolvaCurvesStyles = defineStyles('tolva-curves', { ...fieldChrome() });

const POINT_RADIUS_PX = 6;
const HIT_RADIUS_PX = 12;
const IDENTITY: readonly CurvePoint[] = [
  { x: 0, y: 0 },
  { x: 1, y: 1 },
];

export class TolvaCurves extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    fieldChromeStyles('tolva-curves'),
    css`
      :host {
        display: block;
      }
      .frame {
        position: relative;
        aspect-ratio: 1;
        width: 100%;
      }
      svg.drawing {
        width: 100%;
        height: 100%;
        background: var(--tolva-control-default-bg);
        border: 1px solid var(--tolva-control-default-border-color);
        border-radius: 4px;
        touch-action: none;
        outline: none;
      }
      svg.drawing:focus-visible {
        outline: 2px solid var(--tolva-element-focus-ring);
      }
      .grid {
        stroke: var(--tolva-control-default-border-color);
        stroke-opacity: 0.5;
      }
      .grid.middle {
        stroke-opacity: 1;
      }
      .histogram {
        fill: var(--tolva-control-default-border-color);
        opacity: 0.4;
      }
      .curve {
        fill: none;
        stroke: var(--tolva-element-focus-ring);
      }
      .point {
        fill: var(--tolva-element-text-color);
        stroke: var(--tolva-control-default-bg);
        cursor: grab;
      }
      .point.endpoint {
        opacity: 0.7;
      }
      .point.selected {
        fill: var(--tolva-element-focus-ring);
      }
      .axis {
        font-size: 11px;
        opacity: 0.7;
      }
    `,
  ];

  @property() label = '';
  @property() error = '';
  @property({ attribute: false }) helperText = '';
  @property({ type: Boolean }) required = false;
  @property({ type: Boolean, reflect: true }) invalid = false;
  @property({ type: Boolean, reflect: true }) readonly = false;
  @property({ attribute: false }) points: CurvePoint[] = [...IDENTITY];
  @property({ attribute: false }) histogram: number[] = [];
  @property({ type: Boolean, attribute: 'show-histogram' }) showHistogram = false;
  @property({
    attribute: 'lock-endpoints',
    converter: { fromAttribute: (value: string | null) => value !== 'false' },
  })
  lockEndpoints = true;
  @property({ type: Number, attribute: 'grid-divisions' }) gridDivisions = 4;
  @property({ type: Number, attribute: 'lut-size' }) lutSize = 256;
  @property({ attribute: 'x-label' }) xLabel = '';
  @property({ attribute: 'y-label' }) yLabel = '';

  @state() private m_selected = -1;
  @state() private m_dragging = -1;
  private m_pointer: number | undefined;
  private m_width = 200;
  // The table belongs to the points array and size it was built from, so it is never stale,
  // even between a change of the points and the next render.
  private m_lut: { points: CurvePoint[]; size: number; table: Float32Array } | undefined;
  private m_observer: ResizeObserver | undefined;
  @query('svg.drawing') private m_svg!: SVGSVGElement | null;

  get selectedIndex(): number {
    return this.m_selected;
  }

  getLUT(): Float32Array {
    const size = Math.max(2, this.lutSize);
    const cached = this.m_lut;
    if (cached && cached.points === this.points && cached.size === size) return cached.table;
    const table = buildLut(normalizePoints(this.points), size);
    this.m_lut = { points: this.points, size, table };
    return table;
  }

  evaluate(x: number): number {
    return evaluateLut(this.getLUT(), x);
  }

  setPoints(points: readonly CurvePoint[]): void {
    this.points = normalizePoints(points);
  }

  reset(): void {
    this.points = [...IDENTITY];
    this.m_selected = -1;
    this.emitChange();
  }

  addPointAtX(x: number): CurvePoint | null {
    const points = normalizePoints(this.points);
    const index = insertionIndex(points, x);
    if (index === undefined) return null;
    const point = { x, y: this.evaluate(x) };
    points.splice(index, 0, point);
    this.points = points;
    this.m_selected = index;
    this.emitEvent('tolva-curves-point-add', { point, index });
    this.emitChange();
    return point;
  }

  removePoint(index: number): boolean {
    const points = normalizePoints(this.points);
    if (index <= 0 || index >= points.length - 1) return false;
    const [point] = points.splice(index, 1);
    this.points = points;
    this.m_selected = -1;
    this.emitEvent('tolva-curves-point-remove', { point, index });
    this.emitChange();
    return true;
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.m_observer?.disconnect();
  }

  protected override willUpdate(changed: PropertyValues): void {
    syncInvalidFromError(this, changed);
  }

  protected override firstUpdated(): void {
    const measure = () => {
      const width = this.m_svg?.getBoundingClientRect().width ?? 0;
      this.m_width = Math.max(1, width || 200);
    };
    measure();
    this.m_observer = new ResizeObserver(measure);
    if (this.m_svg) this.m_observer.observe(this.m_svg);
  }

  private emitInput(): void {
    this.emitEvent('tolva-curves-input', { points: this.points, lut: this.getLUT() });
  }

  private emitChange(): void {
    this.emitEvent('tolva-curves-change', { points: this.points, lut: this.getLUT() });
  }

  private toUnit(event: PointerEvent | MouseEvent): { x: number; y: number } {
    const rect = this.m_svg!.getBoundingClientRect();
    return {
      x: (event.clientX - rect.left) / Math.max(1, rect.width),
      y: 1 - (event.clientY - rect.top) / Math.max(1, rect.height),
    };
  }

  private nearestPoint(at: { x: number; y: number }): { index: number; distance: number } {
    let best = { index: -1, distance: Infinity };
    this.points.forEach((p, index) => {
      const distance = Math.hypot(p.x - at.x, p.y - at.y);
      if (distance < best.distance) best = { index, distance };
    });
    return best;
  }

  private onPointerDown(event: PointerEvent): void {
    event.stopPropagation();
    if (this.disabled || this.readonly || !this.m_svg) return;
    this.m_svg.focus();
    this.points = normalizePoints(this.points);
    const at = this.toUnit(event);
    const hit = HIT_RADIUS_PX / this.m_width;
    const nearest = this.nearestPoint(at);
    if (nearest.index >= 0 && nearest.distance <= hit) {
      this.m_selected = nearest.index;
      this.startDrag(event, nearest.index);
      return;
    }
    event.preventDefault();
    if (Math.abs(this.evaluate(at.x) - at.y) <= hit) {
      const added = this.addPointAtX(at.x);
      if (added) this.startDrag(event, this.m_selected);
    } else {
      this.m_selected = -1;
    }
  }

  private startDrag(event: PointerEvent, index: number): void {
    this.m_dragging = index;
    this.m_pointer = event.pointerId;
    this.m_svg?.setPointerCapture(event.pointerId);
  }

  private onPointerMove(event: PointerEvent): void {
    if (event.pointerId !== this.m_pointer || this.m_dragging < 0) return;
    const at = this.toUnit(event);
    this.points = movePoint(this.points, this.m_dragging, at.x, at.y, this.lockEndpoints);
    this.emitInput();
  }

  private onPointerEnd(event: PointerEvent): void {
    if (event.pointerId !== this.m_pointer) return;
    if (this.m_svg?.hasPointerCapture(event.pointerId)) this.m_svg.releasePointerCapture(event.pointerId);
    this.m_pointer = undefined;
    this.m_dragging = -1;
    this.emitChange();
  }

  private onKeyDown(event: KeyboardEvent): void {
    if (this.disabled || this.readonly) return;
    const count = this.points.length;
    const selected = this.m_selected;
    if (event.key === 'Tab' && count > 0) {
      event.preventDefault();
      this.m_selected =
        ((selected < 0 ? (event.shiftKey ? 0 : -1) : selected) + (event.shiftKey ? -1 : 1) + count) % count;
      return;
    }
    if (selected < 0) return;
    if (event.key === 'Delete' || event.key === 'Backspace') {
      event.preventDefault();
      if (!isLockedEnd(selected, count, true)) this.removePoint(selected);
      return;
    }
    const step = event.shiftKey ? 0.1 : 0.01;
    const point = this.points[selected]!;
    let { x, y } = point;
    if (event.key === 'ArrowUp') y += step;
    else if (event.key === 'ArrowDown') y -= step;
    else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      if (isLockedEnd(selected, count, this.lockEndpoints)) return;
      const [low, high] = xBounds(this.points, selected, this.lockEndpoints);
      x = Math.min(high, Math.max(low, x + (event.key === 'ArrowRight' ? step : -step)));
    } else return;
    event.preventDefault();
    this.points = movePoint(this.points, selected, x, y, this.lockEndpoints);
    this.emitInput();
  }

  private onDoubleClick(event: MouseEvent): void {
    const nearest = this.nearestPoint(this.toUnit(event));
    if (nearest.index >= 0 && nearest.distance <= HIT_RADIUS_PX / this.m_width) this.removePoint(nearest.index);
  }

  protected override render() {
    const lut = this.getLUT();
    const r = POINT_RADIUS_PX / this.m_width;
    const divisions = Math.max(1, Math.floor(this.gridDivisions));
    const middle = Math.floor(divisions / 2);
    const grid = Array.from({ length: divisions + 1 }, (_, k) => {
      const at = k / divisions;
      const cls = `grid ${k === middle ? 'middle' : ''}`;
      return svg`<line class=${cls} x1=${at} y1="0" x2=${at} y2="1" stroke-width=${1 / this.m_width}></line>
        <line class=${cls} x1="0" y1=${at} x2="1" y2=${at} stroke-width=${1 / this.m_width}></line>`;
    });
    const highest = Math.max(0, ...this.histogram);
    const histogram =
      this.showHistogram && highest > 0 && this.histogram.length > 1
        ? svg`<polygon class="histogram" points=${[
            '0,1',
            ...this.histogram.map((h, i) => `${i / (this.histogram.length - 1)},${1 - (h / highest) * 0.8}`),
            '1,1',
          ].join(' ')}></polygon>`
        : nothing;
    const curve = Array.from(lut, (y, j) => `${(j / (lut.length - 1)).toFixed(4)},${(1 - y).toFixed(4)}`).join(' ');
    const count = this.points.length;
    return html`<div class="field">
      ${fieldLabel(this)} ${this.yLabel ? html`<div class="axis">${this.yLabel}</div>` : nothing}
      <div class="frame">
        <svg
          class="drawing"
          viewBox="0 0 1 1"
          preserveAspectRatio="xMidYMid meet"
          tabindex="0"
          role="application"
          aria-label="Curve editor: click to add points, drag to adjust, Delete to remove"
          @pointerdown=${this.onPointerDown}
          @pointermove=${this.onPointerMove}
          @pointerup=${this.onPointerEnd}
          @pointercancel=${this.onPointerEnd}
          @keydown=${this.onKeyDown}
          @dblclick=${this.onDoubleClick}
        >
          ${histogram} ${grid}
          <line class="grid" x1="0" y1="1" x2="1" y2="0" stroke-width=${1 / this.m_width}></line>
          <polyline class="curve" points=${curve} stroke-width=${2 / this.m_width}></polyline>
          ${this.points.map(
            (p, i) => svg`<circle
              class="point ${i === this.m_selected ? 'selected' : ''} ${i === this.m_dragging ? 'dragging' : ''} ${
                i === 0 || i === count - 1 ? 'endpoint' : ''
              }"
              cx=${p.x}
              cy=${1 - p.y}
              r=${r}
              stroke-width=${1 / this.m_width}
              role="slider"
              aria-label=${`Control point ${i + 1} at ${Math.round(p.x * 100)}%, ${Math.round(p.y * 100)}%`}
              aria-valuenow=${Math.round(p.y * 100)}
            ></circle>`,
          )}
        </svg>
      </div>
      ${this.xLabel ? html`<div class="axis">${this.xLabel}</div>` : nothing} ${fieldMessage(this)}
    </div>`;
  }
}

export function defineTolvaCurves(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-curves')) registry.define('tolva-curves', TolvaCurves);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-curves': TolvaCurves;
  }
}
