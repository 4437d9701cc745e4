// The operators of one page's (or one form's) content stream, in a document space of the
// caller's choosing. Colour, style and transparency operators that would repeat the state in
// force are dropped; saves and restores must balance. Finished lines leave in chunks of 4096
// lines, either collected for build() or handed at once to a sink (a streaming deflater), so a
// page of millions of operators is never held as one list or one string.
import { formatPdfNumber, hex4 } from './pdf-values.ts';

export interface Matrix {
  readonly a: number;
  readonly b: number;
  readonly c: number;
  readonly d: number;
  readonly tx: number;
  readonly ty: number;
}

export const IDENTITY_MATRIX: Matrix = Object.freeze({ a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 });

export interface PdfDocumentSpace {
  readonly docToPage: Matrix;
  readonly isYDown: boolean;
}

export type PathSegment =
  | { readonly type: 'moveTo'; readonly x: number; readonly y: number }
  | { readonly type: 'lineTo'; readonly x: number; readonly y: number }
  | {
      readonly type: 'cubicTo';
      readonly c1x: number;
      readonly c1y: number;
      readonly c2x: number;
      readonly c2y: number;
      readonly x: number;
      readonly y: number;
    }
  | { readonly type: 'rect'; readonly x: number; readonly y: number; readonly width: number; readonly height: number }
  | { readonly type: 'close' };

export interface PdfColor {
  readonly space: 'rgb';
  readonly components: readonly [number, number, number];
  readonly alpha: number;
}

export interface StrokeStyle {
  readonly width: number;
  readonly cap: 'butt' | 'round' | 'square';
  readonly join: 'miter' | 'round' | 'bevel';
  readonly miterLimit: number;
  readonly dashArray: readonly number[];
  readonly dashOffset: number;
}

export type FillRule = 'nonZero' | 'evenOdd';

export interface Paint {
  readonly extGStateName: string | null;
  readonly fill: { readonly color: PdfColor; readonly rule: FillRule } | null;
  readonly stroke: { readonly color: PdfColor; readonly style: StrokeStyle } | null;
}

export interface GlyphDraw {
  readonly cid: number;
  readonly fontSize: number;
  readonly scaleX: number;
  readonly origin: { readonly x: number; readonly y: number };
  readonly transform: Matrix;
}

export interface TextDraw {
  readonly text: string;
  readonly origin: { readonly x: number; readonly y: number };
  readonly fontSize: number;
}

export const CHUNK_LINES = 4096;

const n = formatPdfNumber;

export function formatMatrix(m: Matrix): string {
  return `${n(m.a)} ${n(m.b)} ${n(m.c)} ${n(m.d)} ${n(m.tx)} ${n(m.ty)}`;
}

export function documentSpace(docToPage: Matrix): PdfDocumentSpace {
  const { a, b, c, d, tx, ty } = docToPage;
  if (![a, b, c, d, tx, ty].every(Number.isFinite)) {
    throw new Error('PDF content stream: document space matrix must be finite');
  }
  const det = a * d - b * c;
  if (det === 0) throw new Error('PDF content stream: document space matrix must be invertible');
  return { docToPage, isYDown: det < 0 };
}

/** Points from the page's top-left corner, y growing downward. */
export function yDownFromTopLeft(pageHeight: number): PdfDocumentSpace {
  if (!(Number.isFinite(pageHeight) && pageHeight > 0)) {
    throw new Error(`PDF content stream: page height must be positive, got ${pageHeight}`);
  }
  return documentSpace({ a: 1, b: 0, c: 0, d: -1, tx: 0, ty: pageHeight });
}

type StateKey = 'fill' | 'stroke' | 'style' | 'gs';
type StateRecord = Record<StateKey, string | undefined>;

const CAPS = { butt: 0, round: 1, square: 2 } as const;
const JOINS = { miter: 0, round: 1, bevel: 2 } as const;
const RESOURCE_NAME = /^[A-Za-z][A-Za-z0-9]*$/;

export class PdfContentStream {
  private pending: string[] = [];
  private readonly chunks: string[] = [];
  private state: StateRecord = { fill: undefined, stroke: undefined, style: undefined, gs: undefined };
  private readonly stack: StateRecord[] = [];
  private sentChunks = 0;
  private finished = false;

  /**
   * A page stream: its operators wrapped in "q", the space's "cm", ..., "Q". With a sink,
   * every finished chunk of lines goes to it at once (joined to the previous one by a line
   * feed the stream writes itself), and build() returns "".
   */
  static page(space: PdfDocumentSpace, sink?: (text: string) => void): PdfContentStream {
    return new PdfContentStream(space, true, sink);
  }

  /** A form's stream: already in its own space, no wrapper. */
  static form(space: PdfDocumentSpace, sink?: (text: string) => void): PdfContentStream {
    return new PdfContentStream(space, false, sink);
  }

  private constructor(
    readonly space: PdfDocumentSpace,
    private readonly wrapped: boolean,
    private readonly sink?: (text: string) => void,
  ) {
    if (wrapped) {
      this.line('q');
      this.line(`${formatMatrix(space.docToPage)} cm`);
    }
  }

  save(): void {
    this.line('q');
    this.stack.push({ ...this.state });
  }

  restore(): void {
    if (this.stack.length === 0) throw new Error('PDF content stream: restore() without a matching save()');
    const previous = this.stack.pop();
    if (previous === undefined) throw new Error('PDF content stream: graphics state stack underflow');
    this.line('Q');
    this.state = previous;
  }

  get saveDepth(): number {
    return this.stack.length;
  }

  transform(m: Matrix): void {
    this.line(`${formatMatrix(m)} cm`);
  }

  setExtGState(name: string): void {
    this.setState('gs', `/${checkName(name)} gs`);
  }

  setFillColor(color: PdfColor): void {
    this.setState('fill', `${colorComponents(color)} rg`);
  }

  setStrokeColor(color: PdfColor): void {
    this.setState('stroke', `${colorComponents(color)} RG`);
  }

  setStrokeStyle(style: StrokeStyle): void {
    if (!(Number.isFinite(style.width) && style.width >= 0)) {
      throw new Error(`PDF content stream: stroke width must be non-negative, got ${style.width}`);
    }
    const dash = `[${style.dashArray.map(n).join(' ')}] ${style.dashArray.length === 0 ? '0' : n(style.dashOffset)} d`;
    const text = [
      `${n(style.width)} w`,
      `${CAPS[style.cap]} J`,
      `${JOINS[style.join]} j`,
      `${n(style.miterLimit)} M`,
      dash,
    ];
    this.setState('style', text.join('\n'));
  }

  clip(segments: readonly PathSegment[], rule: FillRule = 'nonZero'): void {
    this.segments(segments);
    this.line(rule === 'evenOdd' ? 'W* n' : 'W n');
  }

  paintPath(segments: readonly PathSegment[], paint: Paint): void {
    if (segments.length === 0) throw new Error('PDF content stream: path requires at least one segment');
    if (paint.extGStateName !== null) this.setExtGState(paint.extGStateName);
    if (paint.fill !== null) this.setFillColor(paint.fill.color);
    if (paint.stroke !== null) {
      this.setStrokeColor(paint.stroke.color);
      this.setStrokeStyle(paint.stroke.style);
    }
    this.segments(segments);
    const evenOdd = paint.fill?.rule === 'evenOdd';
    if (paint.fill !== null && paint.stroke !== null) this.line(evenOdd ? 'B*' : 'B');
    else if (paint.fill !== null) this.line(evenOdd ? 'f*' : 'f');
    else if (paint.stroke !== null) this.line('S');
    else this.line('n');
  }

  drawImage(name: string, rect: { x: number; y: number; width: number; height: number }): void {
    const { x, y, width, height } = rect;
    if (![x, y, width, height].every(Number.isFinite)) throw new Error('PDF content stream: image rect must be finite');
    checkName(name);
    const m = this.space.isYDown
      ? { a: width, b: 0, c: 0, d: -height, tx: x, ty: y + height }
      : { a: width, b: 0, c: 0, d: height, tx: x, ty: y };
    this.save();
    this.transform(m);
    this.line(`/${name} Do`);
    this.restore();
  }

  drawForm(name: string): void {
    this.line(`/${checkName(name)} Do`);
  }

  shade(name: string): void {
    this.line(`/${checkName(name)} sh`);
  }

  drawGlyph(fontName: string, glyph: GlyphDraw): void {
    if (!(Number.isInteger(glyph.cid) && glyph.cid >= 0 && glyph.cid <= 0xffff)) {
      throw new Error(`PDF content stream: invalid glyph CID ${glyph.cid}`);
    }
    checkName(fontName);
    const t = glyph.transform;
    const flip = this.space.isYDown ? -1 : 1;
    const tm = { a: t.a, b: t.b, c: t.c * flip, d: t.d * flip, tx: glyph.origin.x, ty: glyph.origin.y };
    this.line('BT');
    this.line(`/${fontName} ${n(glyph.fontSize)} Tf`);
    this.line(`${n(glyph.scaleX * 100)} Tz`);
    this.line(`${formatMatrix(tm)} Tm`);
    this.line(`<${hex4(glyph.cid)}> Tj`);
    this.line('ET');
  }

  /** Single-byte text in a standard font: printable ASCII only, everything else "?". */
  drawText(fontName: string, text: TextDraw): void {
    if (!(Number.isFinite(text.fontSize) && text.fontSize > 0)) {
      throw new Error(`PDF content stream: font size must be positive, got ${text.fontSize}`);
    }
    checkName(fontName);
    const d = this.space.isYDown ? -1 : 1;
    this.line('BT');
    this.line(`/${fontName} ${n(text.fontSize)} Tf`);
    this.line(`${formatMatrix({ a: 1, b: 0, c: 0, d, tx: text.origin.x, ty: text.origin.y })} Tm`);
    this.line(`(${escapeAsciiText(text.text)}) Tj`);
    this.line('ET');
  }

  /** The stream's text. With a sink, flushes the last chunk to it and returns "". */
  build(): string {
    if (this.finished) throw new Error('PDF content stream: build() called twice');
    if (this.stack.length > 0) throw new Error(`PDF content stream: ${this.stack.length} unbalanced save() call(s)`);
    if (this.wrapped) this.line('Q');
    this.finished = true;
    this.flush();
    return this.sink === undefined ? this.chunks.join('\n') : '';
  }

  private setState(key: StateKey, text: string): void {
    if (this.state[key] === text) return;
    this.state[key] = text;
    this.line(text);
  }

  private segments(segments: readonly PathSegment[]): void {
    if (segments.length === 0) throw new Error('PDF content stream: path requires at least one segment');
    for (const s of segments) {
      switch (s.type) {
        case 'moveTo':
          this.line(`${n(s.x)} ${n(s.y)} m`);
          break;
        case 'lineTo':
          this.line(`${n(s.x)} ${n(s.y)} l`);
          break;
        case 'cubicTo':
          this.line(`${n(s.c1x)} ${n(s.c1y)} ${n(s.c2x)} ${n(s.c2y)} ${n(s.x)} ${n(s.y)} c`);
          break;
        case 'rect':
          this.line(`${n(s.x)} ${n(s.y)} ${n(s.width)} ${n(s.height)} re`);
          break;
        case 'close':
          this.line('h');
          break;
      }
    }
  }

  private line(text: string): void {
    if (this.finished) throw new Error('PDF content stream: the stream is already built');
    this.pending.push(text);
    if (this.pending.length >= CHUNK_LINES) this.flush();
  }

  private flush(): void {
    if (this.pending.length === 0) return;
    const chunk = this.pending.join('\n');
    this.pending = [];
    if (this.sink === undefined) {
      this.chunks.push(chunk);
    } else {
      this.sink(this.sentChunks === 0 ? chunk : `\n${chunk}`);
      this.sentChunks++;
    }
  }
}

function colorComponents(color: PdfColor): string {
  const parts = color.components.map((c) => {
    if (!Number.isFinite(c)) throw new Error(`PDF export: expected finite number, got ${c}`);
    return n(Math.min(1, Math.max(0, c)));
  });
  return parts.join(' ');
}

function checkName(name: string): string {
  if (name.length === 0) throw new Error('PDF content stream: resource name must not be empty');
  if (!RESOURCE_NAME.test(name)) throw new Error(`PDF content stream: invalid resource name "${name}"`);
  return name;
}

export function escapeAsciiText(text: string): string {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (ch === '\\' || ch === '(' || ch === ')') out += `\\${ch}`;
    else if (code >= 0x20 && code <= 0x7e) out += ch;
    else out += '?';
  }
  return out;
}
