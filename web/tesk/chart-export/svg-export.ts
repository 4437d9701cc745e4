// Charts as SVG files: one page fitted like the one-page PDF, or every page of the tiled
// document stacked top to bottom. Every value that reaches the file is checked or escaped:
// numbers must be finite, colours "#rgb"/"#rrggbb", texts lose the characters XML forbids, and
// every attribute and text is escaped, so no yarn or stitch name can open an element. The file
// is handed over as a Blob made of parts, never as one string.
import { parseHexColor } from './colors.ts';
import { fitModelToPage, pageSizeById, type PageOrientation } from './page-fit.ts';
import type { ChartRenderModel, RenderPrimitive, TextAlign, TextBaseline } from './render-model-types.ts';
import { buildTiledPdfDocument, type TiledOptions } from './tile-pages.ts';

const AREA = 'chart-export-svg';
const SVG_NS = 'http://www.w3.org/2000/svg';
const PAGE_GAP = 24;
export const SVG_MIME = 'image/svg+xml';

/** Finite, two decimals, the shortest plain form. */
export function svgNumber(value: number): string {
  if (!Number.isFinite(value)) throw new Error(`${AREA}: non-finite coordinate`);
  const rounded = Math.round(value * 100) / 100;
  return String(rounded === 0 ? 0 : rounded);
}

// Controls other than tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF:
// characters an XML 1.0 document may not hold at all, escaped or not.
const XML_FORBIDDEN =
  /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/** Text safe in element content and in a double-quoted attribute. */
export function escapeXml(text: string): string {
  return text
    .replace(XML_FORBIDDEN, '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

const hex2 = (n: number) => n.toString(16).padStart(2, '0');
/** A checked colour, written as "#rrggbb". */
export function svgColor(text: string): string {
  return `#${parseHexColor(text, AREA).map(hex2).join('')}`;
}

const ANCHORS: Readonly<Record<TextAlign, string>> = { left: 'start', center: 'middle', right: 'end' };
const BASELINES: Readonly<Record<TextBaseline, string>> = {
  top: 'hanging',
  middle: 'central',
  bottom: 'text-after-edge',
};

/** Attributes from name-value pairs, each value escaped. */
function attributes(pairs: readonly (readonly [string, string])[]): string {
  return pairs.map(([name, value]) => ` ${name}="${escapeXml(value)}"`).join('');
}

// Collects the file in parts: lines are joined into chunks, chunks become small Blobs, so
// neither the file nor its list of lines is ever one giant value.
class SvgParts {
  private lines: string[] = [];
  private chunks: string[] = [];
  private readonly blobs: Blob[] = [];

  push(line: string): void {
    this.lines.push(line);
    if (this.lines.length >= 4096) this.flushLines();
  }

  private flushLines(): void {
    if (this.lines.length === 0) return;
    this.chunks.push(this.lines.join('\n'));
    this.lines = [];
    if (this.chunks.length >= 64) this.flushChunks();
  }

  private flushChunks(): void {
    if (this.chunks.length === 0) return;
    // Each chunk ends a line; the next chunk starts a new one.
    this.blobs.push(new Blob(this.chunks.map((chunk) => `${chunk}\n`)));
    this.chunks = [];
  }

  blob(): Blob {
    this.flushLines();
    this.flushChunks();
    return new Blob(this.blobs);
  }
}

/** Writes primitives as elements; clip ids count across the whole file. */
class SvgElementWriter {
  readonly defs: string[] = [];

  writeModel(model: ChartRenderModel, out: SvgParts): void {
    let open = 0;
    for (const primitive of model.primitives) {
      if (primitive.kind === 'pushClip') open++;
      if (primitive.kind === 'popClip') {
        if (open === 0) throw new Error(`${AREA}: popClip without a matching pushClip`);
        open--;
      }
      out.push(this.element(primitive));
    }
    if (open > 0) throw new Error(`${AREA}: ${open} unclosed clip group(s)`);
  }

  element(p: RenderPrimitive): string {
    const n = svgNumber;
    switch (p.kind) {
      case 'rect':
        return `<rect${attributes([
          ['x', n(p.x)],
          ['y', n(p.y)],
          ['width', n(p.w)],
          ['height', n(p.h)],
          ['fill', svgColor(p.fill)],
        ])}/>`;
      case 'line':
        return `<line${attributes([
          ['x1', n(p.x1)],
          ['y1', n(p.y1)],
          ['x2', n(p.x2)],
          ['y2', n(p.y2)],
          ['stroke', svgColor(p.color)],
          ['stroke-width', n(p.width)],
        ])}/>`;
      case 'symbol': {
        const color = svgColor(p.color);
        const paint: [string, string][] = p.filled
          ? [['fill', color]]
          : [
              ['fill', 'none'],
              ['stroke', color],
              ['stroke-width', '8'],
              ['stroke-linecap', 'round'],
              ['stroke-linejoin', 'round'],
            ];
        return `<path${attributes([
          ['d', p.d],
          ['transform', `translate(${n(p.x)} ${n(p.y)}) scale(${n(p.scale)} ${n(p.scaleY)})`],
          ...paint,
        ])}/>`;
      }
      case 'text':
        return `<text${attributes([
          ['x', n(p.x)],
          ['y', n(p.y)],
          ['font-size', n(p.size)],
          ['font-family', 'system-ui, sans-serif'],
          ...(p.bold ? [['font-weight', '600'] as const] : []),
          ['fill', svgColor(p.color)],
          ['text-anchor', ANCHORS[p.align] ?? 'start'],
          ['dominant-baseline', BASELINES[p.baseline] ?? 'central'],
        ])}>${escapeXml(p.text)}</text>`;
      case 'pushClip': {
        const id = `clip${this.defs.length}`;
        this.defs.push(
          `<clipPath id="${id}"><rect${attributes([
            ['x', n(p.x)],
            ['y', n(p.y)],
            ['width', n(p.w)],
            ['height', n(p.h)],
          ])}/></clipPath>`,
        );
        return `<g clip-path="url(#${id})">`;
      }
      case 'popClip':
        return '</g>';
    }
  }
}

function frame(width: number, height: number, defs: readonly string[], body: Blob): Blob {
  const w = svgNumber(width);
  const h = svgNumber(height);
  const head = `<svg xmlns="${SVG_NS}" viewBox="0 0 ${w} ${h}" width="${w}pt" height="${h}pt">\n`;
  const defsBlock = defs.length > 0 ? [`<defs>\n${defs.join('\n')}\n</defs>\n`] : [];
  // The body's parts each end with a line feed, which is the one before "</svg>".
  return new Blob([head, ...defsBlock, body, '</svg>\n'], { type: SVG_MIME });
}

export interface SvgPageOptions {
  readonly pageSizeId?: string;
  readonly orientation?: PageOrientation | 'auto';
}

export function chartSvg(model: ChartRenderModel, options: SvgPageOptions = {}): Blob {
  const fit = fitModelToPage(model, pageSizeById(options.pageSizeId ?? 'letter'), options.orientation ?? 'auto');
  const writer = new SvgElementWriter();
  const out = new SvgParts();
  const n = svgNumber;
  out.push(`<rect x="0" y="0" width="${n(fit.pageWidthPt)}" height="${n(fit.pageHeightPt)}" fill="#ffffff"/>`);
  out.push(`<g transform="translate(${n(fit.x)} ${n(fit.y)}) scale(${n(fit.scale)})">`);
  writer.writeModel(model, out);
  out.push('</g>');
  return frame(fit.pageWidthPt, fit.pageHeightPt, writer.defs, out.blob());
}

export function tiledChartSvg(chart: Parameters<typeof buildTiledPdfDocument>[0], options: TiledOptions): Blob {
  const document = buildTiledPdfDocument(chart, options);
  const writer = new SvgElementWriter();
  const out = new SvgParts();
  const n = svgNumber;
  const { pageWidthPt: w, pageHeightPt: h } = document;
  let offset = 0;
  for (const page of document.pages) {
    out.push(`<g transform="translate(0 ${n(offset)})">`);
    out.push(`<rect x="0" y="0" width="${n(w)}" height="${n(h)}" fill="#ffffff" stroke="#c8c8c8" stroke-width="0.5"/>`);
    out.push(`<g transform="translate(${n(page.x)} ${n(page.y)}) scale(${n(page.scalePt)})">`);
    writer.writeModel(page.build(), out);
    out.push('</g>');
    out.push('</g>');
    offset += h + PAGE_GAP;
  }
  const height = document.pages.length * h + PAGE_GAP * (document.pages.length - 1);
  return frame(w, height, writer.defs, out.blob());
}
