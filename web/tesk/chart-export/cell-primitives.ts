// One stitch of the grid (yarn colour, then its symbol or a text glyph), the stitches a chart
// uses, and the repeat brackets. Shared by the whole-chart model and the tiled pages.
import { lookupStitch, rowLabelText, type RowLabel, type StitchDefinition } from '../chart-model/api.ts';
import { mixColor } from './colors.ts';
import {
  GEOMETRY as G,
  REPEAT_BRACKET_COLOR,
  type ExportChart,
  type RenderPalette,
  type RenderPrimitive,
  type TextPrimitive,
  type SymbolArtwork,
  type SymbolStyle,
} from './render-model-types.ts';

export interface CellContext {
  readonly palette: RenderPalette;
  readonly grayed: boolean;
  readonly symbolsOnly: boolean;
  readonly symbolStyle: SymbolStyle;
  readonly cellH: number;
  readonly artwork: SymbolArtwork;
  /** Appended to, once per stitch id. */
  readonly missingArtwork: string[];
}

export function requireStitch(chart: Pick<ExportChart, 'stitchLibrary'>, stitchId: string): StitchDefinition {
  const stitch = lookupStitch(stitchId, chart.stitchLibrary);
  if (stitch === undefined) throw new Error(`chart-export: unknown stitch ${JSON.stringify(stitchId)}`);
  return stitch;
}

/** Symbol primitives of a stitch's artwork at (x, y), or nothing when it has none. */
export function symbolPrimitives(
  artwork: SymbolArtwork,
  stitchId: string,
  style: SymbolStyle,
  x: number,
  y: number,
  scaleY: number,
  color: string,
): RenderPrimitive[] | undefined {
  const symbol = artwork(stitchId, style);
  if (symbol === undefined) return undefined;
  const scale = G.cell / G.symbolBox;
  return symbol.paths.map((path) => ({
    kind: 'symbol',
    d: path.d,
    filled: path.fill === true,
    x,
    y,
    scale,
    scaleY,
    color,
  }));
}

export function cellPrimitives(
  chart: ExportChart,
  stitchId: string,
  yarnId: string,
  x: number,
  y: number,
  context: CellContext,
): RenderPrimitive[] {
  const stitch = requireStitch(chart, stitchId);
  const width = stitch.width * G.cell;
  const { palette, cellH } = context;
  const symbolColor = context.grayed ? palette.muted : palette.ink;
  const out: RenderPrimitive[] = [];
  if (!context.symbolsOnly) {
    const yarn = chart.yarns.find((candidate) => candidate.id === yarnId);
    if (yarn !== undefined) {
      const fill = context.grayed ? mixColor(yarn.color, palette.background, 0.55) : yarn.color;
      out.push({ kind: 'rect', x, y, w: width, h: cellH, fill });
    }
  }
  const symbols = symbolPrimitives(
    context.artwork,
    stitchId,
    context.symbolStyle,
    x,
    y,
    cellH / G.symbolBox,
    symbolColor,
  );
  if (symbols !== undefined) {
    out.push(...symbols);
  } else {
    if (!context.missingArtwork.includes(stitchId)) context.missingArtwork.push(stitchId);
    out.push({
      kind: 'text',
      x: x + width / 2,
      y: y + cellH / 2,
      text: stitch.symbol,
      size: G.titleSize,
      align: 'center',
      baseline: 'middle',
      color: symbolColor,
    });
  }
  return out;
}

/** The distinct stitches of the chart's stitch cells, row 0 first, each row from column 0. */
export function stitchesInUse(chart: ExportChart): StitchDefinition[] {
  const seen = new Map<string, StitchDefinition>();
  for (let row = 0; row < chart.numRows; row++) {
    const width = chart.getRowWidth(row);
    for (let col = 0; col < width; col++) {
      const cell = chart.getCell(col, row);
      if (cell.type === 'stitch' && !seen.has(cell.stitchId))
        seen.set(cell.stitchId, requireStitch(chart, cell.stitchId));
    }
  }
  return [...seen.values()];
}

export function repeatBracketPrimitives(
  chart: ExportChart,
  columnX: (col: number) => number,
  rowTop: (row: number) => number,
  rowVisible: (row: number) => boolean,
  cellH: number,
): RenderPrimitive[] {
  const out: RenderPrimitive[] = [];
  const line = (x1: number, y1: number, x2: number, y2: number) =>
    out.push({ kind: 'line', x1, y1, x2, y2, color: REPEAT_BRACKET_COLOR, width: G.bracketWidth });
  for (const group of chart.repeatGroups) {
    const rows = Object.keys(group.rows)
      .map(Number)
      .filter((row) => Number.isInteger(row))
      .sort((a, b) => a - b);
    for (const row of rows) {
      if (row < 0 || row >= chart.numRows || !rowVisible(row)) continue;
      const span = group.rows[String(row)]!;
      const y = rowTop(row);
      const top = y + G.bracketInset;
      const bottom = y + cellH - G.bracketInset;
      const bracket = (x: number, direction: 1 | -1) => {
        line(x, top, x, bottom);
        line(x, top, x + direction * G.bracketTick, top);
        line(x, bottom, x + direction * G.bracketTick, bottom);
      };
      const closingX = columnX(span.endCol);
      bracket(columnX(span.startCol), 1);
      bracket(closingX, -1);
      out.push({
        kind: 'text',
        x: closingX + G.bracketTick,
        y: y + cellH / 2,
        text: `×${chart.repeatMultiplier ?? group.repeatCount}`,
        size: G.labelSize,
        align: 'left',
        baseline: 'middle',
        color: REPEAT_BRACKET_COLOR,
        bold: true,
      });
    }
  }
  return out;
}

/** A row's label beside the grid: right of it for a right-side row, left for a wrong-side one. */
export function rowLabelPrimitive(
  label: RowLabel,
  gridLeft: number,
  gridWidth: number,
  middleY: number,
  palette: RenderPalette,
): TextPrimitive {
  return {
    kind: 'text',
    x: label.isRS ? gridLeft + gridWidth + G.labelOffset : gridLeft - G.labelOffset,
    y: middleY,
    text: rowLabelText(label),
    size: G.labelSize,
    align: label.isRS ? 'left' : 'right',
    baseline: 'middle',
    color: palette.muted,
  };
}
