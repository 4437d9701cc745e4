// Pixels for the cell layer's fast path: sprites (a stitch, a mark) drawn once per cell size
// by the canvas itself and read back, and a pixel layer the size of the backing store that
// cells are copied into and that reaches the canvas in one draw. Page thread only.
import { hexRgb, packRgba } from './cell-colors.ts';
import { CELL } from './view-math.ts';

/** What a sprite shows: a fill over its whole box, then its drawing in world units at scale. */
export interface SpriteSpec {
  /** Width in cells. */
  readonly width: number;
  readonly fill: string;
  /** A sprite that is its fill alone (packed RGBA), copied without pixels of its own. */
  readonly solid: number | null;
  /** Set when the fill is opaque and the drawing is one ink whatever the fill: the drawing is
   *  read back once per ink (this key) and laid over each fill without the canvas. */
  readonly inkKey?: string;
  draw(ctx: CanvasRenderingContext2D): void;
}

/** A drawing on nothing: its coverage and colour, read back once. */
interface InkMask {
  readonly w: number;
  readonly h: number;
  readonly data: Uint32Array;
}

export interface Sprite {
  readonly cells: number;
  readonly w: number;
  readonly h: number;
  /** Packed RGBA rows, or null for a solid sprite. */
  readonly data: Uint32Array | null;
  readonly solid: number;
}

/** Sprites of one cell size and drawing mode; any other size or mode starts afresh. */
export class SpriteCache {
  private readonly sprites = new Map<string, Sprite>();
  private readonly masks = new Map<string, InkMask>();
  private scale = 0;
  private mode = '';
  private scratch: CanvasRenderingContext2D | null = null;

  begin(scale: number, mode: string): void {
    if (scale === this.scale && mode === this.mode) return;
    this.scale = scale;
    this.mode = mode;
    this.clear();
  }

  /** Forgets every sprite (the stitch library changed). */
  clear(): void {
    this.sprites.clear();
    this.masks.clear();
  }

  /** Forgets the sprites of each colour, keeping the drawings read back (the palette changed). */
  clearColours(): void {
    this.sprites.clear();
  }

  get(key: string, describe: () => SpriteSpec): Sprite {
    let sprite = this.sprites.get(key);
    if (sprite === undefined) this.sprites.set(key, (sprite = this.render(describe())));
    return sprite;
  }

  private render(spec: SpriteSpec): Sprite {
    const cellPx = CELL * this.scale;
    const w = Math.max(1, Math.ceil(spec.width * cellPx));
    const h = Math.max(1, Math.ceil(cellPx));
    if (spec.solid !== null) return { cells: spec.width, w, h, data: null, solid: spec.solid };
    if (spec.inkKey !== undefined) {
      const fill = parseFill(spec.fill);
      if (fill !== null) return { cells: spec.width, w, h, data: inkOver(this.mask(spec, w, h), fill), solid: 0 };
    }
    const ctx = this.context(w, h);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    // The fill reaches the box's last, partly covered pixel: neighbours meet without a seam.
    ctx.fillStyle = spec.fill;
    ctx.fillRect(0, 0, w, h);
    ctx.setTransform(this.scale, 0, 0, this.scale, 0, 0);
    spec.draw(ctx);
    const data = new Uint32Array(ctx.getImageData(0, 0, w, h).data.buffer);
    return { cells: spec.width, w, h, data, solid: 0 };
  }

  private mask(spec: SpriteSpec, w: number, h: number): InkMask {
    let mask = this.masks.get(spec.inkKey!);
    if (mask === undefined) {
      const ctx = this.context(w, h);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, w, h);
      ctx.setTransform(this.scale, 0, 0, this.scale, 0, 0);
      spec.draw(ctx);
      mask = { w, h, data: new Uint32Array(ctx.getImageData(0, 0, w, h).data.buffer) };
      this.masks.set(spec.inkKey!, mask);
    }
    return mask;
  }

  private context(w: number, h: number): CanvasRenderingContext2D {
    let ctx = this.scratch;
    if (ctx === null) {
      ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
      if (ctx === null) throw new Error('Failed to get 2d context');
      this.scratch = ctx;
    }
    const canvas = ctx.canvas;
    if (canvas.width < w) canvas.width = w;
    if (canvas.height < h) canvas.height = h;
    return ctx;
  }
}

/** An opaque "#rrggbb" fill as a packed word; null for any other text. */
function parseFill(fill: string): number | null {
  const rgb = hexRgb(fill);
  return rgb === null ? null : packRgba([rgb[0], rgb[1], rgb[2], 255]);
}

/** A drawing's pixels laid over an opaque fill. */
function inkOver(mask: InkMask, fill: number): Uint32Array {
  const out = new Uint32Array(mask.w * mask.h);
  for (let i = 0; i < out.length; i++) {
    const ink = mask.data[i]!;
    out[i] = ink === 0 ? fill : overWord(fill, ink);
  }
  return out;
}

/** `src` over `dst`, both packed RGBA with straight alpha. Channels are written out rather
 *  than mixed by a helper: this runs once a pixel where marks and symbols are blended. */
export function overWord(dst: number, src: number): number {
  const sa = src >>> 24;
  if (sa === 0) return dst;
  if (sa === 255) return src;
  const da = dst >>> 24;
  if (da === 255) {
    // Over an opaque pixel (a cell): the plain mix.
    const keep = 255 - sa;
    const r = Math.round(((src & 255) * sa + (dst & 255) * keep) / 255);
    const g = Math.round((((src >>> 8) & 255) * sa + ((dst >>> 8) & 255) * keep) / 255);
    const b = Math.round((((src >>> 16) & 255) * sa + ((dst >>> 16) & 255) * keep) / 255);
    return (r | (g << 8) | (b << 16) | 0xff000000) >>> 0;
  }
  const a = sa * 255 + da * (255 - sa);
  if (a === 0) return 0;
  const sw = sa * 255;
  const dw = da * (255 - sa);
  const r = Math.round(((src & 255) * sw + (dst & 255) * dw) / a);
  const g = Math.round((((src >>> 8) & 255) * sw + ((dst >>> 8) & 255) * dw) / a);
  const b = Math.round((((src >>> 16) & 255) * sw + ((dst >>> 16) & 255) * dw) / a);
  return (r | (g << 8) | (b << 16) | (Math.round(a / 255) << 24)) >>> 0;
}

/** Packed RGBA pixels over a box of the backing store (all of it, or a part drawn again);
 *  only the part drawn into is cleared, uploaded and drawn. The buffer only grows: a frame
 *  drawing a tall strip and a wide band reuses it instead of allocating each box afresh. */
export class PixelLayer {
  private ctx: CanvasRenderingContext2D | null = null;
  private image: ImageData | null = null;
  private words = new Uint32Array(0);
  /** The buffer's row length (at least the box's width). */
  private stride = 0;
  /** The layer's box on the backing store: its origin and size. */
  private left = 0;
  private top = 0;
  private width = 0;
  private height = 0;
  /** The part drawn into, in the layer's own pixels. */
  private x0 = 0;
  private y0 = 0;
  private x1 = 0;
  private y1 = 0;

  /** Starts a drawing over the backing store's pixels [x0, x1) x [y0, y1). */
  begin(area: { x0: number; y0: number; x1: number; y1: number }): this {
    const width = Math.max(0, area.x1 - area.x0);
    const height = Math.max(0, area.y1 - area.y0);
    this.left = area.x0;
    this.top = area.y0;
    this.width = width;
    this.height = height;
    const image = this.image;
    if (width > 0 && height > 0 && (image === null || image.width < width || image.height < height)) {
      const grown = new ImageData(Math.max(width, image?.width ?? 0), Math.max(height, image?.height ?? 0));
      this.image = grown;
      this.words = new Uint32Array(grown.data.buffer);
      this.stride = grown.width;
    } else {
      const stride = this.stride;
      for (let y = this.y0; y < this.y1; y++) this.words.fill(0, y * stride + this.x0, y * stride + this.x1);
    }
    this.x0 = this.y0 = Number.POSITIVE_INFINITY;
    this.x1 = this.y1 = Number.NEGATIVE_INFINITY;
    return this;
  }

  /** The last box clip() cut, in the layer's own pixels (fields: no array a call). */
  private cx0 = 0;
  private cy0 = 0;
  private cx1 = 0;
  private cy1 = 0;

  /** Cuts the box [x0, x1) x [y0, y1) to the layer into cx0..cy1 and takes it into the drawn
   *  part; false when nothing is left. */
  private clip(x0: number, y0: number, x1: number, y1: number): boolean {
    const cx0 = Math.max(0, x0 - this.left);
    const cy0 = Math.max(0, y0 - this.top);
    const cx1 = Math.min(this.width, x1 - this.left);
    const cy1 = Math.min(this.height, y1 - this.top);
    if (cx0 >= cx1 || cy0 >= cy1) return false;
    if (cx0 < this.x0) this.x0 = cx0;
    if (cy0 < this.y0) this.y0 = cy0;
    if (cx1 > this.x1) this.x1 = cx1;
    if (cy1 > this.y1) this.y1 = cy1;
    this.cx0 = cx0;
    this.cy0 = cy0;
    this.cx1 = cx1;
    this.cy1 = cy1;
    return true;
  }

  fill(word: number, x0: number, y0: number, x1: number, y1: number): void {
    if (!this.clip(x0, y0, x1, y1)) return;
    const { cx0, cy0, cx1, cy1 } = this;
    const w = this.stride;
    for (let y = cy0; y < cy1; y++) this.words.fill(word, y * w + cx0, y * w + cx1);
  }

  /** Copies a sprite into the box at (x0, y0), cut to the box and the sprite. */
  put(sprite: Sprite, x0: number, y0: number, x1: number, y1: number): void {
    const data = sprite.data;
    if (data === null) {
      this.fill(sprite.solid, x0, y0, x1, y1);
      return;
    }
    if (!this.clip(x0, y0, Math.min(x1, x0 + sprite.w), Math.min(y1, y0 + sprite.h))) return;
    const { cx0, cy0, cx1, cy1 } = this;
    x0 -= this.left;
    y0 -= this.top;
    const w = this.stride;
    const n = cx1 - cx0;
    const words = this.words;
    for (let y = cy0; y < cy1; y++) {
      const from = (y - y0) * sprite.w + (cx0 - x0);
      const to = y * w + cx0;
      if (n > 32) words.set(data.subarray(from, from + n), to);
      else for (let i = 0; i < n; i++) words[to + i] = data[from + i]!;
    }
  }

  /** Draws a sprite over what the box holds (source-over). */
  blend(sprite: Sprite, x0: number, y0: number, x1: number, y1: number): void {
    if (!this.clip(x0, y0, Math.min(x1, x0 + sprite.w), Math.min(y1, y0 + sprite.h))) return;
    const { cx0, cy0, cx1, cy1 } = this;
    x0 -= this.left;
    y0 -= this.top;
    const w = this.stride;
    const words = this.words;
    for (let y = cy0; y < cy1; y++) {
      for (let x = cx0; x < cx1; x++) {
        const src = sprite.data === null ? sprite.solid : sprite.data[(y - y0) * sprite.w + (x - x0)]!;
        words[y * w + x] = overWord(words[y * w + x]!, src);
      }
    }
  }

  /** Draws the part drawn into onto a context, pixel for pixel, at an opacity; the target
   *  keeps pixel (x, y) at (x + shift.dx, y + shift.dy). */
  drawTo(target: CanvasRenderingContext2D, alpha: number, shift = { dx: 0, dy: 0 }): void {
    const image = this.image;
    if (image === null || this.x0 >= this.x1 || this.y0 >= this.y1) return;
    let ctx = this.ctx;
    if (ctx === null) {
      ctx = document.createElement('canvas').getContext('2d');
      if (ctx === null) throw new Error('Failed to get 2d context');
      this.ctx = ctx;
    }
    if (ctx.canvas.width !== this.width) ctx.canvas.width = this.width;
    if (ctx.canvas.height !== this.height) ctx.canvas.height = this.height;
    const w = this.x1 - this.x0;
    const h = this.y1 - this.y0;
    ctx.putImageData(image, 0, 0, this.x0, this.y0, w, h);
    target.save();
    target.setTransform(1, 0, 0, 1, shift.dx, shift.dy);
    target.globalAlpha = alpha;
    target.drawImage(ctx.canvas, this.x0, this.y0, w, h, this.left + this.x0, this.top + this.y0, w, h);
    target.restore();
  }
}
