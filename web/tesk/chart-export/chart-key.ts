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

/** A text's drawn width in layout units at a font size (the label font's advances). */
export type TextMeasure = (text: string, size: number) => number;

/** The widest a key may grow to fit its texts; a longer text is cut with an ellipsis. */
export const KEY_MAX_WIDTH = 720;
// Bold titles are drawn wider than the regular advances measure.
export const BOLD_WIDENING = 1.1;

/** The texts of the key, measured and cut to fit when a measure is given. */
export interface KeyTexts {
  readonly title: string;
  readonly summary: string;
  readonly gauge: string;
  readonly stitchLabels: readonly string[];
  readonly yarnLabels: readonly string[];
}

export interface KeyContent {
  readonly stitches: readonly StitchDefinition[];
  readonly yarns: readonly Yarn[];
  /** The widest stitch in cells, at least 1. */
  readonly widest: number;
  readonly width: number;
  readonly height: number;
  readonly texts: KeyTexts;
}

/** The longest start of the text, with "…", that measures at most maxWidth. */
export function fitText(measure: TextMeasure, text: string, size: number, maxWidth: number): string {
  if (measure(text, size) <= maxWidth) return text;
  const characters = [...text];
  let low = 0;
  let high = characters.length;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    if (measure(`${characters.slice(0, mid).join('')}…`, size) <= maxWidth) low = mid;
    else high = mid - 1;
  }
  return `${characters.slice(0, low).join('')}…`;
}

export function keyContent(
  chart: ExportChart,
  stitches: readonly StitchDefinition[],
  yarns: readonly Yarn[],
  title: string,
  measure?: TextMeasure,
): KeyContent {
  const widest = Math.max(1, ...stitches.map((s) => s.width));
  const lines = 3 + (stitches.length > 0 ? stitches.length + 1 : 0) + (yarns.length > 0 ? yarns.length + 1 : 0);
  const baseWidth = G.keyBaseWidth + G.cell * (widest - 1);
  const labelX = widest * G.cell + G.keyLabelGap;
  const raw: KeyTexts = {
    title,
    summary: summaryText(chart),
    gauge: gaugeText(chart),
    stitchLabels: stitches.map((stitch) => `${stitch.abbreviation} — ${stitch.name}`),
    yarnLabels: yarns.map((yarn) => yarn.name),
  };
  if (measure === undefined)
    return { stitches, yarns, widest, width: baseWidth, height: lines * G.keyLine, texts: raw };
  const titleMeasure: TextMeasure = (text, size) => measure(text, size) * BOLD_WIDENING;
  const needed = Math.max(
    titleMeasure(raw.title, G.titleSize),
    measure(raw.summary, G.labelSize),
    measure(raw.gauge, G.labelSize),
    ...[...raw.stitchLabels, ...raw.yarnLabels].map((label) => labelX + measure(label, G.labelSize)),
  );
  const width = Math.min(KEY_MAX_WIDTH, Math.max(baseWidth, Math.ceil(needed)));
  const cut = (text: string, at: number) => fitText(measure, text, G.labelSize, width - at);
  const texts: KeyTexts = {
    title: fitText(titleMeasure, raw.title, G.titleSize, width),
    summary: cut(raw.summary, 0),
    gauge: cut(raw.gauge, 0),
    stitchLabels: raw.stitchLabels.map((label) => cut(label, labelX)),
    yarnLabels: raw.yarnLabels.map((label) => cut(label, labelX)),
  };
  return { stitches, yarns, widest, width, height: lines * G.keyLine, texts };
}

export function buildKeyPrimitives(
  chart: ExportChart,
  key: KeyContent,
  x: number,
  y: number,
  palette: RenderPalette,
  symbolStyle: SymbolStyle,
  artwork: SymbolArtwork,
): RenderPrimitive[] {
  const { stitches, yarns, widest, texts } = key;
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

  text(x, texts.title, G.titleSize, palette.ink, true);
  next();
  text(x, texts.summary, G.labelSize, palette.muted);
  next();
  text(x, texts.gauge, G.labelSize, palette.muted);
  next();
  if (stitches.length > 0) {
    text(x, 'Stitches', G.labelSize, palette.ink, true);
    next();
    stitches.forEach((stitch, index) => {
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
      text(labelX, texts.stitchLabels[index] ?? '', G.labelSize, palette.ink);
      next();
    });
  }
  if (yarns.length > 0) {
    text(x, 'Yarns', G.labelSize, palette.ink, true);
    next();
    yarns.forEach((yarn, index) => {
      out.push({ kind: 'rect', x, y: lineTop + G.swatchInset, w: G.cell, h: G.cell, fill: yarn.color });
      text(labelX, texts.yarnLabels[index] ?? '', G.labelSize, palette.ink);
      next();
    });
  }
  return out;
}

export interface KeyRenderOptions {
  readonly artwork: SymbolArtwork;
  readonly palette?: RenderPalette;
  readonly title?: string;
  readonly symbolsOnly?: boolean;
  readonly symbolStyle?: SymbolStyle;
  readonly measureText?: TextMeasure;
}

/** The key alone, as on the key page of a tiled document. */
export function buildKeyRenderModel(chart: ExportChart, options: KeyRenderOptions): ChartRenderModel {
  const palette = options.palette ?? DEFAULT_PALETTE;
  const key = keyContent(
    chart,
    stitchesInUse(chart),
    options.symbolsOnly ? [] : chart.yarnsInUse(),
    options.title ?? DEFAULT_TITLE,
    options.measureText,
  );
  const width = 2 * G.margin + key.width;
  const height = 2 * G.margin + key.height;
  const primitives: RenderPrimitive[] = [
    { kind: 'rect', x: 0, y: 0, w: width, h: height, fill: palette.background },
    ...buildKeyPrimitives(chart, key, G.margin, G.margin, palette, options.symbolStyle ?? 'classic', options.artwork),
  ];
  return { width, height, primitives, missingArtwork: [] };
}
