// Lit templates for stitches and stitch patterns outside the chart canvas: one stitch's glyph,
// a tiled pattern preview and a paged grid of pattern tiles. Stateless; every outside text
// (pattern names, tooltips) is bound as text or an attribute value, never as markup.
import { css, html, nothing, svg, type SVGTemplateResult, type TemplateResult } from 'lit';
import type { StitchPattern } from '../stitch-patterns/api.ts';
import type { SymbolPath, SymbolStyle } from '../stitch-symbols/api.ts';
import { gridPage, type PagerLabelKey } from './grid-pages.ts';
import { CELL_UNITS, patternPreviewLayout, stitchArtwork } from './preview-layout.ts';

export interface PatternGridOptions {
  readonly patterns: readonly StitchPattern[];
  readonly page: number;
  readonly selectedId: string | null;
  readonly onPick: (pattern: StitchPattern) => void;
  readonly onPage: (page: number) => void;
  readonly perPage?: number;
  /** When given, tiles of patterns that are not built in get the custom marker. */
  readonly isBuiltIn?: (id: string) => boolean;
  readonly style?: SymbolStyle;
  readonly labels: Readonly<Record<'custom' | PagerLabelKey, string>>;
  readonly nameOf: (pattern: StitchPattern) => string;
}

/** Symbol lines are 8 units wide in a one-cell box. */
const LINE_UNITS = 8;

function symbolPath(path: SymbolPath, lineUnits = LINE_UNITS): SVGTemplateResult {
  return path.fill
    ? svg`<path d=${path.d} fill="currentColor" stroke="none"></path>`
    : svg`<path d=${path.d} fill="none" stroke="currentColor" stroke-width=${lineUnits} stroke-linecap="round" stroke-linejoin="round"></path>`;
}

/** The line width of a glyph shrunk into one box: a stitch wider than two cells keeps the
 *  screen weight of a two-cell one (its lines widen with its width), so a 3/3 or 4/4 cable
 *  reads as well as a 2/2 one. */
export function glyphLineUnits(boxWidth: number): number {
  return LINE_UNITS * Math.max(1, boxWidth / CELL_UNITS / 2);
}

/** One stitch's symbol, or `nothing` when it has no artwork (the caller shows its text symbol). */
export function renderStitchGlyph(stitchId: string, style: SymbolStyle = 'classic'): TemplateResult | typeof nothing {
  const artwork = stitchArtwork(stitchId, style);
  if (artwork === undefined) return nothing;
  return html`<svg
    viewBox="0 0 ${artwork.w} 100"
    preserveAspectRatio="xMidYMid meet"
    style="width:100%;height:100%;color:currentColor"
    aria-hidden="true"
  >
    ${artwork.paths.map((path) => symbolPath(path, glyphLineUnits(artwork.w)))}
  </svg>`;
}

/** The pattern tiled over cols x rows cells from the bottom-left corner. */
export function renderPatternPreview(
  pattern: Pick<StitchPattern, 'block'>,
  cols = 8,
  rows = cols,
  style: SymbolStyle = 'classic',
): TemplateResult {
  const layout = patternPreviewLayout(pattern, cols, rows, style);
  return html`<svg
    viewBox="0 0 ${layout.width} ${layout.height}"
    style="width:100%;height:auto;display:block;color:currentColor"
    aria-hidden="true"
  >
    ${layout.lines.map(
      (l) =>
        svg`<line x1=${l.x1} y1=${l.y1} x2=${l.x2} y2=${l.y2} stroke="currentColor" stroke-width="1" opacity="0.25"></line>`,
    )}
    ${layout.cells.map((cell) =>
      cell.kind === 'no-stitch'
        ? svg`<rect x=${cell.x} y=${cell.y} width=${CELL_UNITS} height=${CELL_UNITS} fill="currentColor" opacity="0.22"></rect>`
        : svg`<g transform="translate(${cell.x} ${cell.y})">${cell.paths.map((path) => symbolPath(path))}</g>`,
    )}
  </svg>`;
}

/** The shown page's tiles followed by the pager. */
export function renderPatternGrid(options: PatternGridOptions): TemplateResult {
  const page = gridPage(options.patterns.length, options.page, options.perPage);
  const tiles = options.patterns.slice(page.start, page.end);
  const style = options.style ?? 'classic';
  const [first, previous, next, last] = page.buttons.map(
    (button) =>
      html`<tolva-button
        size="sm"
        variant="secondary"
        label=${button.text}
        title=${options.labels[button.tooltip]}
        ?disabled=${button.disabled}
        @tolva-button-click=${() => options.onPage(button.target)}
      ></tolva-button>`,
  );
  return html`<div class="pattern-grid">
      ${tiles.map((pattern) => {
        const name = options.nameOf(pattern);
        const custom = options.isBuiltIn !== undefined && !options.isBuiltIn(pattern.id);
        return html`<div
          class="pattern-tile"
          role="button"
          tabindex="0"
          aria-pressed=${pattern.id === options.selectedId ? 'true' : 'false'}
          ?data-selected=${pattern.id === options.selectedId}
          title=${name}
          @click=${() => options.onPick(pattern)}
          @keydown=${(event: KeyboardEvent) => {
            if (event.key !== 'Enter' && event.key !== ' ') return;
            event.preventDefault();
            options.onPick(pattern);
          }}
        >
          ${custom ? html`<span class="pattern-custom-corner" title=${options.labels.custom}></span>` : nothing}
          ${renderPatternPreview(pattern, 8, 8, style)}
          <span class="pattern-tile-label">${name}</span>
        </div>`;
      })}
    </div>
    <div class="pattern-pager">${first}${previous}<span class="prop-label">${page.label}</span>${next}${last}</div>`;
}

export const patternGridStyles = css`
  .pattern-grid {
    display: grid;
    grid-template-columns: repeat(3, minmax(0, 1fr));
    grid-auto-rows: 1fr;
    gap: var(--tolva-space-2);
  }
  .pattern-tile {
    position: relative;
    overflow: hidden;
    display: flex;
    flex-direction: column;
    gap: 2px;
    padding: 3px;
    border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.15));
    border-radius: 4px;
    cursor: pointer;
  }
  .pattern-tile:focus-visible {
    outline: 2px solid var(--tesk-properties-panel-toggle-on-border, #4caf50);
    outline-offset: 1px;
  }
  .pattern-tile:hover {
    border-color: var(--tesk-properties-panel-swatch-hover-border, rgba(255, 255, 255, 0.35));
  }
  .pattern-tile[data-selected] {
    border-color: var(--tesk-properties-panel-toggle-on-border, #4caf50);
    background: var(--tesk-properties-panel-toggle-on-bg, rgba(76, 175, 80, 0.18));
  }
  .pattern-tile-label {
    font-size: var(--tolva-text-xs);
    line-height: 14px;
    height: 14px;
    text-align: center;
    white-space: nowrap;
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .pattern-custom-corner {
    position: absolute;
    top: 0;
    inset-inline-end: 0;
    width: 0;
    height: 0;
    border-top: 12px solid var(--tolva-color-blue-500, #3b82f6);
    border-inline-start: 12px solid transparent;
  }
  .pattern-pager {
    display: flex;
    justify-content: center;
    align-items: center;
    gap: var(--tolva-space-2);
    padding-top: var(--tolva-space-2);
  }
`;
