// The stitch key: title, summary, gauge, the stitches with their swatches, the yarns.
import type { StitchDefinition, Yarn } from '../chart-model/api.ts';
import { stitchesInUse, symbolPrimitives } from './cell-primitives.ts';
import { gaugeText, summaryText } from './key-texts.ts';
import {
  DEFAULT_PALETTE,
  DEFAULT_TITLE,
  GEOMETRY as G,
  type ChartRenderModel,
  type ExportChart,
  type RenderPalette,
  type RenderPrimitive,
  type SymbolArtwork,
  type SymbolStyle,
} from './render-model-types.ts';

export interface KeyContent {
  readonly stitches: readonly StitchDefinition[];
  readonly yarns: readonly Yarn[];
  /** The widest stitch in cells, at least 1. */
  readonly widest: number;
  readonly width: number;
  readonly height: number;
}

export function keyContent(stitches: readonly StitchDefinition[], yarns: readonly Yarn[]): KeyContent {
  const widest = Math.max(1, ...stitches.map((s) => s.width));
  const lines = 3 + (stitches.length > 0 ? stitches.length + 1 : 0) + (yarns.length > 0 ? yarns.length + 1 : 0);
  return { stitches, yarns, widest, width: G.keyBaseWidth + G.cell * (widest - 1), height: lines * G.keyLine };
}

export function buildKeyPrimitives(
  chart: ExportChart,
  stitches: readonly StitchDefinition[],
  yarns: readonly Yarn[],
  x: number,
  y: number,
  widest: number,
  palette: RenderPalette,
  title: string,
  symbolStyle: SymbolStyle,
  artwork: SymbolArtwork,
): RenderPrimitive[] {
  const out: RenderPrimitive[] = [];
  let lineTop = y;
  const labelX = x + widest * G.cell + G.keyLabelGap;
  const text = (at: number, value: string, size: number, color: string, bold?: boolean) =>
    out.push({
      kind: 'text',
      x: at,
      y: lineTop + G.keyLine / 2,
      text: value,
      size,
      align: 'left',
      baseline: 'middle',
      color,
      ...(bold ? { bold: true } : {}),
    });
  const next = () => (lineTop += G.keyLine);

  text(x, title, G.titleSize, palette.ink, true);
  next();
  text(x, summaryText(chart), G.labelSize, palette.muted);
  next();
  text(x, gaugeText(chart), G.labelSize, palette.muted);
  next();
  if (stitches.length > 0) {
    text(x, 'Stitches', G.labelSize, palette.ink, true);
    next();
    for (const stitch of stitches) {
      const top = lineTop + G.swatchInset;
      const w = stitch.width * G.cell;
      const edge = (x1: number, y1: number, x2: number, y2: number) =>
        out.push({ kind: 'line', x1, y1, x2, y2, color: palette.grid, width: G.minorLine });
      out.push({ kind: 'rect', x, y: top, w, h: G.cell, fill: palette.background });
      edge(x, top, x + w, top);
      edge(x, top + G.cell, x + w, top + G.cell);
      edge(x, top, x, top + G.cell);
      edge(x + w, top, x + w, top + G.cell);
      const symbols = symbolPrimitives(artwork, stitch.id, symbolStyle, x, top, G.cell / G.symbolBox, palette.ink);
      if (symbols !== undefined) out.push(...symbols);
      else {
        out.push({
          kind: 'text',
          x: x + w / 2,
          y: top + G.cell / 2,
          text: stitch.symbol,
          size: G.titleSize,
          align: 'center',
          baseline: 'middle',
          color: palette.ink,
        });
      }
      text(labelX, `${stitch.abbreviation} — ${stitch.name}`, G.labelSize, palette.ink);
      next();
    }
  }
  if (yarns.length > 0) {
    text(x, 'Yarns', G.labelSize, palette.ink, true);
    next();
    for (const yarn of yarns) {
      out.push({ kind: 'rect', x, y: lineTop + G.swatchInset, w: G.cell, h: G.cell, fill: yarn.color });
      text(labelX, yarn.name, G.labelSize, palette.ink);
      next();
    }
  }
  return out;
}

export interface KeyRenderOptions {
  readonly artwork: SymbolArtwork;
  readonly palette?: RenderPalette;
  readonly title?: string;
  readonly symbolsOnly?: boolean;
  readonly symbolStyle?: SymbolStyle;
}

/** The key alone, as on the key page of a tiled document. */
export function buildKeyRenderModel(chart: ExportChart, options: KeyRenderOptions): ChartRenderModel {
  const palette = options.palette ?? DEFAULT_PALETTE;
  const key = keyContent(stitchesInUse(chart), options.symbolsOnly ? [] : chart.yarnsInUse());
  const width = 2 * G.margin + key.width;
  const height = 2 * G.margin + key.height;
  const primitives: RenderPrimitive[] = [
    { kind: 'rect', x: 0, y: 0, w: width, h: height, fill: palette.background },
    ...buildKeyPrimitives(
      chart,
      key.stitches,
      key.yarns,
      G.margin,
      G.margin,
      key.widest,
      palette,
      options.title ?? DEFAULT_TITLE,
      options.symbolStyle ?? 'classic',
      options.artwork,
    ),
  ];
  return { width, height, primitives, missingArtwork: [] };
}
