// Building symbol path data from simple shapes. A shape is kept as geometry until it is
// written, so one drawing can be mirrored (left and right pairs), moved or scaled (a plain
// stitch inside a brioche arch) and still come out as clean path text.
import type { SymbolPath } from './symbol-types.ts';

/** A coordinate rounded to 0.001, in its shortest decimal form. */
export function num(value: number): string {
  const rounded = Math.round(value * 1000) / 1000;
  return String(rounded === 0 ? 0 : rounded);
}

type Point = readonly [number, number];

export type Shape =
  /** An open polyline, stroked. */
  | { readonly kind: 'line'; readonly points: readonly Point[] }
  /** An ellipse written as four quarter arcs from its rightmost point. */
  | {
      readonly kind: 'ellipse';
      readonly cx: number;
      readonly cy: number;
      readonly rx: number;
      readonly ry: number;
      readonly fill: boolean;
    }
  /** Two legs standing on `base` up to `shoulder`, joined by a half ellipse of height ry over
   *  the top (the brioche arch), or under the bottom when `up` is false (a cup). */
  | {
      readonly kind: 'arch';
      readonly x1: number;
      readonly x2: number;
      readonly base: number;
      readonly shoulder: number;
      readonly ry: number;
      readonly up: boolean;
    }
  /** Axis-aligned rectangles filled as one path (numerals). */
  | { readonly kind: 'rects'; readonly rects: readonly (readonly [number, number, number, number])[] }
  /** Path data taken as it is; it cannot be moved. */
  | { readonly kind: 'verbatim'; readonly d: string; readonly fill: boolean };

export const line = (...points: Point[]): Shape => ({ kind: 'line', points });
export const dot = (cx: number, cy: number, r = 9): Shape => ({ kind: 'ellipse', cx, cy, rx: r, ry: r, fill: true });
export const ring = (cx: number, cy: number, r: number): Shape => ({
  kind: 'ellipse',
  cx,
  cy,
  rx: r,
  ry: r,
  fill: false,
});
export const arch = (x1: number, x2: number, base: number, shoulder: number, ry = (x2 - x1) / 2): Shape => ({
  kind: 'arch',
  x1,
  x2,
  base,
  shoulder,
  ry,
  up: true,
});
export const cup = (x1: number, x2: number, top: number, shoulder: number): Shape => ({
  kind: 'arch',
  x1,
  x2,
  base: top,
  shoulder,
  ry: (x2 - x1) / 2,
  up: false,
});
export const verbatim = (d: string, fill = false): Shape => ({ kind: 'verbatim', d, fill });

/** The purl dot of the v2 style and of slipped stitches: radii 10 x 9.875. */
export const purlDot = (cx: number, cy: number): Shape => ({ kind: 'ellipse', cx, cy, rx: 10, ry: 9.875, fill: true });

/** x' = sx * x + dx, y' = sy * y + dy. */
export interface Placement {
  readonly sx: number;
  readonly sy: number;
  readonly dx: number;
  readonly dy: number;
}

export function place(shape: Shape, at: Placement): Shape {
  const x = (v: number) => at.sx * v + at.dx;
  const y = (v: number) => at.sy * v + at.dy;
  switch (shape.kind) {
    case 'line':
      return { kind: 'line', points: shape.points.map(([px, py]) => [x(px), y(py)] as const) };
    case 'ellipse':
      return {
        ...shape,
        cx: x(shape.cx),
        cy: y(shape.cy),
        rx: Math.abs(at.sx) * shape.rx,
        ry: Math.abs(at.sy) * shape.ry,
      };
    case 'arch': {
      const [a, b] = [x(shape.x1), x(shape.x2)];
      return {
        kind: 'arch',
        x1: Math.min(a, b),
        x2: Math.max(a, b),
        base: y(shape.base),
        shoulder: y(shape.shoulder),
        ry: Math.abs(at.sy) * shape.ry,
        up: at.sy > 0 ? shape.up : !shape.up,
      };
    }
    case 'rects':
      return {
        kind: 'rects',
        rects: shape.rects.map(([x0, y0, x1, y1]) => {
          const [a, b, c, d] = [x(x0), y(y0), x(x1), y(y1)];
          return [Math.min(a, c), Math.min(b, d), Math.max(a, c), Math.max(b, d)] as const;
        }),
      };
    case 'verbatim':
      throw new Error('verbatim path data cannot be moved');
  }
}

/** Mirrors shapes across the vertical centre of a box `w` wide. */
export function mirror(shapes: readonly Shape[], w = 100): Shape[] {
  return shapes.map((shape) => place(shape, { sx: -1, sy: 1, dx: w, dy: 0 }));
}

/** Scales shapes drawn in the 100 box into the box [x0, x0 + size] x [y0, y0 + size]. */
export function inset(shapes: readonly Shape[], x0: number, y0: number, size: number): Shape[] {
  const s = size / 100;
  return shapes.map((shape) => place(shape, { sx: s, sy: s, dx: x0, dy: y0 }));
}

function ellipseText(cx: number, cy: number, rx: number, ry: number, close: boolean): string {
  const arc = (x: number, y: number) => `A ${num(rx)} ${num(ry)} 0 0 1 ${num(x)} ${num(y)}`;
  const body = `M ${num(cx + rx)} ${num(cy)} ${arc(cx, cy + ry)} ${arc(cx - rx, cy)} ${arc(cx, cy - ry)} ${arc(cx + rx, cy)}`;
  return close ? `${body} Z` : body;
}

export function pathOf(shape: Shape): SymbolPath {
  switch (shape.kind) {
    case 'line':
      return { d: shape.points.map(([x, y], i) => `${i === 0 ? 'M' : 'L'} ${num(x)} ${num(y)}`).join(' ') };
    case 'ellipse': {
      const d = ellipseText(shape.cx, shape.cy, shape.rx, shape.ry, shape.fill);
      return shape.fill ? { d, fill: true } : { d };
    }
    case 'arch': {
      const rx = (shape.x2 - shape.x1) / 2;
      const arc = `A ${num(rx)} ${num(shape.ry)} 0 0 ${shape.up ? 1 : 0} ${num(shape.x2)} ${num(shape.shoulder)}`;
      return { d: `M ${num(shape.x1)} ${num(shape.base)} V ${num(shape.shoulder)} ${arc} V ${num(shape.base)}` };
    }
    case 'rects':
      return {
        d: shape.rects
          .map(([x0, y0, x1, y1]) => `M ${num(x0)} ${num(y0)} H ${num(x1)} V ${num(y1)} H ${num(x0)} Z`)
          .join(' '),
        fill: true,
      };
    case 'verbatim':
      return shape.fill ? { d: shape.d, fill: true } : { d: shape.d };
  }
}

// Seven-segment numerals, filled: segments a (top), b (upper right), c (lower right),
// d (bottom), e (lower left), f (upper left), g (middle).
const SEGMENTS: Readonly<Record<string, string>> = { '3': 'abcdg', '4': 'bcfg', '5': 'acdfg', '7': 'abc' };

/** A numeral in the box of width w and height h whose top-left corner is (x, y). */
export function numeral(digit: string, x: number, y: number, w: number, h: number, t = 6): Shape {
  const lit = SEGMENTS[digit];
  if (lit === undefined) throw new Error(`no numeral artwork for "${digit}"`);
  const mid = y + h / 2;
  const bars: Record<string, readonly [number, number, number, number]> = {
    a: [x, y, x + w, y + t],
    b: [x + w - t, y, x + w, mid + t / 2],
    c: [x + w - t, mid - t / 2, x + w, y + h],
    d: [x, y + h - t, x + w, y + h],
    e: [x, mid - t / 2, x + t, y + h],
    f: [x, y, x + t, mid + t / 2],
    g: [x, mid - t / 2, x + w, mid + t / 2],
  };
  return { kind: 'rects', rects: [...lit].map((segment) => bars[segment]!) };
}

/** Stroked shapes written as one path of several subpaths (wide symbols stay within a few
 *  paths). */
export function joined(shapes: readonly Shape[]): Shape {
  return verbatim(shapes.map((shape) => pathOf(shape).d).join(' '));
}
