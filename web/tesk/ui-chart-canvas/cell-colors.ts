// What colour a cell is drawn in, shared by the detailed cell layer and the one-pixel-per-cell
// bitmap: the yarn's colour, the error colour for a yarn missing from the palette (reported
// once per id), the no-stitch tint, the problem marks and the ink by luminance.
import type { ProblemSeverity } from '../chart-model/api.ts';

/** The repeat ghost's opacity over the chart's surroundings. */
export const GHOST_ALPHA = 0.3;
export const NO_STITCH_FILL = 'rgba(128, 128, 128, 0.22)';
export const MISSING_YARN_COLOR = '#ff00ff';
const INK_LIGHT = '#ffffff';
const INK_DARK = '#222222';

/** RGBA, channels 0 to 255 (alpha too). */
export type Rgba = readonly [number, number, number, number];

export const NO_STITCH_RGBA: Rgba = [128, 128, 128, Math.round(0.22 * 255)];

const MARK_RGB: Readonly<Record<ProblemSeverity, readonly [number, number, number]>> = {
  over: [220, 50, 50],
  under: [50, 180, 80],
  placement: [230, 175, 40],
};
const MARK_ALPHA: Readonly<Record<ProblemSeverity, readonly [fill: number, stroke: number]>> = {
  over: [0.3, 0.8],
  under: [0.2, 0.7],
  placement: [0.3, 0.85],
};

export function markFill(severity: ProblemSeverity): string {
  return `rgba(${MARK_RGB[severity].join(', ')}, ${MARK_ALPHA[severity][0]})`;
}
export function markStroke(severity: ProblemSeverity): string {
  return `rgba(${MARK_RGB[severity].join(', ')}, ${MARK_ALPHA[severity][1]})`;
}
export function markFillRgba(severity: ProblemSeverity): Rgba {
  return [...MARK_RGB[severity], Math.round(MARK_ALPHA[severity][0] * 255)];
}

const HEX = /^#([0-9a-fA-F]{6})$/;

/** "#rrggbb" as RGB; null for any other text. */
export function hexRgb(color: string): readonly [number, number, number] | null {
  const match = HEX.exec(color);
  if (match === null) return null;
  const n = parseInt(match[1]!, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** White ink on a dark yarn (luminance below 0.4), dark ink otherwise and on a missing yarn. */
export function inkFor(color: string | null): string {
  const rgb = color === null ? null : hexRgb(color);
  if (rgb === null) return INK_DARK;
  const luminance = (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]) / 255;
  return luminance < 0.4 ? INK_LIGHT : INK_DARK;
}

/** `src` drawn over `dst` at an extra opacity (source-over, straight alpha). */
export function over(dst: Rgba, src: Rgba, opacity = 1): Rgba {
  const sa = (src[3] / 255) * opacity;
  const da = dst[3] / 255;
  const a = sa + da * (1 - sa);
  if (a <= 0) return [0, 0, 0, 0];
  const channel = (i: 0 | 1 | 2) => Math.round((src[i] * sa + dst[i] * da * (1 - sa)) / a);
  return [channel(0), channel(1), channel(2), Math.round(a * 255)];
}

/** RGBA as one word in ImageData's byte order read through a Uint32Array (little-endian,
 *  as every machine the page runs on). */
export function packRgba(rgba: Rgba): number {
  return (rgba[0] | (rgba[1] << 8) | (rgba[2] << 16) | (rgba[3] << 24)) >>> 0;
}

export function unpackRgba(word: number): Rgba {
  return [word & 255, (word >>> 8) & 255, (word >>> 16) & 255, word >>> 24];
}

/**
 * The yarn colours of one chart: a yarn id missing from the palette is drawn in the error
 * colour, and reported once per id for the life of the reporter's owner.
 */
export class YarnColors {
  private readonly colors = new Map<string, string>();

  constructor(
    yarns: readonly { id: string; color: string }[],
    private readonly warned: Set<string>,
    private readonly report: (message: string) => void,
  ) {
    for (const yarn of yarns) this.colors.set(yarn.id, yarn.color);
  }

  /** The yarn's colour, or null when the palette lacks it (reported once). */
  color(yarnId: string): string | null {
    const color = this.colors.get(yarnId);
    if (color !== undefined) return color;
    if (!this.warned.has(yarnId)) {
      this.warned.add(yarnId);
      this.report(
        `knit chart: cell references yarn ${JSON.stringify(yarnId)} absent from the palette — rendered as an error cell`,
      );
    }
    return null;
  }

  fill(yarnId: string): string {
    return this.color(yarnId) ?? MISSING_YARN_COLOR;
  }

  rgba(yarnId: string): Rgba {
    const rgb = hexRgb(this.fill(yarnId)) ?? [255, 0, 255];
    return [rgb[0], rgb[1], rgb[2], 255];
  }
}
