// The chart canvas's retained picture: the chart itself (cells, grid, labels, tracker) is kept
// at device pixels in an offscreen layer between frames, so a frame only redraws what changed.
// A pan moves the kept pixels and draws the strips it uncovers; an edit redraws the boxes it
// touched; the selection and the tools' previews are drawn over the layer on the visible
// canvas, and only the boxes where they changed are put back. Boxes are
// whole device pixels: a redraw clipped to one gives exactly the pixels a full redraw gives
// there. The layer wraps around: a pan moves its origin instead of its pixels, so a pan
// copies the picture once (onto the visible canvas), not twice. Page thread only.

/** Device pixels [x0, x1) x [y0, y1). */
export interface PixelBox {
  readonly x0: number;
  readonly y0: number;
  readonly x1: number;
  readonly y1: number;
}

/** More boxes than this in one frame are drawn as their bounding box. */
const MAX_BOXES = 12;

export function boxArea(box: PixelBox): number {
  return Math.max(0, box.x1 - box.x0) * Math.max(0, box.y1 - box.y0);
}

/** The box cut to [0, width) x [0, height); null when nothing is left. */
export function cutBox(box: PixelBox, width: number, height: number): PixelBox | null {
  const x0 = Math.max(0, Math.floor(box.x0));
  const y0 = Math.max(0, Math.floor(box.y0));
  const x1 = Math.min(width, Math.ceil(box.x1));
  const y1 = Math.min(height, Math.ceil(box.y1));
  return x0 < x1 && y0 < y1 ? { x0, y0, x1, y1 } : null;
}

/** The parts of `a` outside `b` (at most four boxes). */
export function subtractBox(a: PixelBox, b: PixelBox): PixelBox[] {
  const ix0 = Math.max(a.x0, b.x0);
  const iy0 = Math.max(a.y0, b.y0);
  const ix1 = Math.min(a.x1, b.x1);
  const iy1 = Math.min(a.y1, b.y1);
  if (ix0 >= ix1 || iy0 >= iy1) return [a];
  const out: PixelBox[] = [];
  if (a.y0 < iy0) out.push({ x0: a.x0, y0: a.y0, x1: a.x1, y1: iy0 });
  if (iy1 < a.y1) out.push({ x0: a.x0, y0: iy1, x1: a.x1, y1: a.y1 });
  if (a.x0 < ix0) out.push({ x0: a.x0, y0: iy0, x1: ix0, y1: iy1 });
  if (ix1 < a.x1) out.push({ x0: ix1, y0: iy0, x1: a.x1, y1: iy1 });
  return out;
}

/** Where two boxes differ: each one's part outside the other. */
export function boxDifference(a: PixelBox | null, b: PixelBox | null): PixelBox[] {
  if (a === null) return b === null ? [] : [b];
  if (b === null) return [a];
  return [...subtractBox(a, b), ...subtractBox(b, a)];
}

function bounding(boxes: readonly PixelBox[]): PixelBox {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const b of boxes) {
    x0 = Math.min(x0, b.x0);
    y0 = Math.min(y0, b.y0);
    x1 = Math.max(x1, b.x1);
    y1 = Math.max(y1, b.y1);
  }
  return { x0, y0, x1, y1 };
}

function touches(a: PixelBox, b: PixelBox): boolean {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

/**
 * Boxes cut to the canvas, touching ones joined where their bounding box costs little more
 * than the two, and many drawn as one: what a frame redraws.
 */
export function mergeBoxes(boxes: readonly PixelBox[], width: number, height: number): PixelBox[] {
  const out: PixelBox[] = [];
  for (const raw of boxes) {
    let box = cutBox(raw, width, height);
    if (box === null) continue;
    for (let i = 0; i < out.length; ) {
      const other = out[i]!;
      const joined = bounding([box, other]);
      if (touches(box, other) && boxArea(joined) <= 1.25 * (boxArea(box) + boxArea(other))) {
        box = joined;
        out.splice(i, 1);
        i = 0;
      } else i++;
    }
    out.push(box);
  }
  return out.length > MAX_BOXES ? [bounding(out)] : out;
}

/** Clips a context (at its identity transform) to the union of boxes. */
export function clipToBoxes(ctx: CanvasRenderingContext2D, boxes: readonly PixelBox[]): void {
  ctx.beginPath();
  for (const b of boxes) ctx.rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  ctx.clip();
}

/** A part of a box of the view, and where the wrapped layer keeps it: at (x + dx, y + dy). */
export interface LayerPiece {
  readonly box: PixelBox;
  readonly dx: number;
  readonly dy: number;
}

const wrap = (value: number, size: number) => ((value % size) + size) % size;

/** A box of a view kept in a layer of its size whose origin is at (ox, oy), as the parts the
 *  layer keeps in one piece each (one to four). */
export function wrappedPieces(box: PixelBox, ox: number, oy: number, width: number, height: number): LayerPiece[] {
  const cuts = (from: number, to: number, origin: number, size: number): Array<[number, number, number]> => {
    const seam = size - origin;
    if (origin === 0 || to <= seam) return [[from, to, origin]];
    if (from >= seam) return [[from, to, origin - size]];
    return [
      [from, seam, origin],
      [seam, to, origin - size],
    ];
  };
  const out: LayerPiece[] = [];
  for (const [y0, y1, dy] of cuts(box.y0, box.y1, oy, height)) {
    for (const [x0, x1, dx] of cuts(box.x0, box.x1, ox, width)) out.push({ box: { x0, y0, x1, y1 }, dx, dy });
  }
  return out;
}

/**
 * The kept picture: one offscreen canvas at the backing store's size, holding the chart as
 * last drawn with the world origin at (tx, ty) device pixels. It wraps around: view pixel
 * (x, y) is kept at ((x + ox) mod width, (y + oy) mod height), so a move only shifts the
 * origin, and the strips it uncovers are drawn where the pixels that left the view were.
 */
export class RetainedLayer {
  private layer: HTMLCanvasElement | null = null;
  private ox = 0;
  private oy = 0;
  /** What the kept pixels were drawn for; empty while there are none. */
  signature = '';
  tx = 0;
  ty = 0;

  /** The canvas, sized to the backing store (a new size forgets the picture). */
  canvas(width: number, height: number): HTMLCanvasElement {
    this.layer ??= document.createElement('canvas');
    const canvas = this.layer;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      this.signature = '';
      this.ox = 0;
      this.oy = 0;
    }
    return canvas;
  }

  context(width: number, height: number): CanvasRenderingContext2D {
    const ctx = this.canvas(width, height).getContext('2d');
    if (ctx === null) throw new Error('Failed to get 2d context');
    return ctx;
  }

  /** The picture is about to be drawn whole: it starts unwrapped. */
  restart(): void {
    this.ox = 0;
    this.oy = 0;
  }

  /**
   * Moves the kept pixels by (dx, dy) device pixels and answers the strips left uncovered;
   * null when nothing kept would stay in view.
   */
  move(dx: number, dy: number, width: number, height: number): PixelBox[] | null {
    if (dx === 0 && dy === 0) return [];
    if (Math.abs(dx) >= width || Math.abs(dy) >= height || this.layer === null) return null;
    this.ox = wrap(this.ox - dx, width);
    this.oy = wrap(this.oy - dy, height);
    this.tx += dx;
    this.ty += dy;
    const kept: PixelBox = {
      x0: Math.max(0, dx),
      y0: Math.max(0, dy),
      x1: width + Math.min(0, dx),
      y1: height + Math.min(0, dy),
    };
    return subtractBox({ x0: 0, y0: 0, x1: width, y1: height }, kept);
  }

  /** A box of the view (inside it) as the parts the layer keeps in one piece each. */
  pieces(box: PixelBox, width: number, height: number): LayerPiece[] {
    return wrappedPieces(box, this.ox, this.oy, width, height);
  }

  /** Copies the kept picture of a box of the view onto a context at its identity transform.
   *  Each piece is the whole layer drawn at a whole-pixel offset under a clip: a software
   *  canvas copies that several times faster than a part of an image. */
  drawTo(target: CanvasRenderingContext2D, box: PixelBox, width: number, height: number): void {
    const canvas = this.canvas(width, height);
    for (const { box: b, dx, dy } of this.pieces(box, width, height)) {
      if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
      target.save();
      clipToBoxes(target, [b]);
      target.drawImage(canvas, -dx, -dy);
      target.restore();
    }
  }
}
