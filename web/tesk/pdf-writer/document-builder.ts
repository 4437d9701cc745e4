// A document's shared resources on one object writer: images, form XObjects, transparency
// states, shadings and fonts. Each is written once, gets a short name ("Im1", "Fm1", "Gs1",
// "Sh1", "F1") and is listed in the one resources dictionary every page uses.
import { embedCidFont } from './embedded-font.ts';
import type { EmbeddedFontInput, FontSubsetter } from './font-types.ts';
import type { PdfObjectWriter, PdfRef } from './object-writer.ts';
import { formatPdfNumber } from './pdf-values.ts';

export interface ResourceHandle {
  readonly name: string;
  readonly ref: PdfRef;
}

export type RasterImage = {
  readonly width: number;
  readonly height: number;
} & (
  | { readonly jpeg: { readonly colorSpace: string; readonly bytes: Uint8Array } }
  | { readonly rgbPixels: Uint8Array; readonly alphaMaskPixels?: Uint8Array }
);

export interface FormInput {
  readonly width: number;
  readonly height: number;
  readonly resourcesDictionary: string;
  readonly groupColorSpace: string;
  readonly content: Uint8Array;
}

export const BLEND_MODES = {
  normal: 'Normal',
  multiply: 'Multiply',
  screen: 'Screen',
  overlay: 'Overlay',
  darken: 'Darken',
  lighten: 'Lighten',
  colorDodge: 'ColorDodge',
  colorBurn: 'ColorBurn',
  hardLight: 'HardLight',
  softLight: 'SoftLight',
  difference: 'Difference',
  exclusion: 'Exclusion',
} as const;
export type BlendMode = keyof typeof BLEND_MODES;

// One kind of resource: handles by cache key, in registration order, named prefix + counter.
class ResourceKind {
  readonly byKey = new Map<string, ResourceHandle>();
  constructor(readonly prefix: string) {}
  nextName(): string {
    return `${this.prefix}${this.byKey.size + 1}`;
  }
  get entries(): string[] {
    return [...this.byKey.values()].map((h) => `/${h.name} ${h.ref}`);
  }
}

export class PdfDocumentBuilder {
  private readonly images = new ResourceKind('Im');
  private readonly forms = new ResourceKind('Fm');
  private readonly states = new ResourceKind('Gs');
  private readonly shadings = new ResourceKind('Sh');
  private readonly fonts = new ResourceKind('F');

  constructor(
    readonly writer: PdfObjectWriter,
    private readonly subsetter?: FontSubsetter,
  ) {}

  registerRgbImage(key: string, image: RasterImage): ResourceHandle {
    return this.once(this.images, key, () => {
      const { width: w, height: h } = image;
      const size = `/Width ${w} /Height ${h}`;
      if ('jpeg' in image) {
        return this.writer.addStreamObject(
          `/Type /XObject /Subtype /Image ${size} /ColorSpace /${image.jpeg.colorSpace} /BitsPerComponent 8 /Filter /DCTDecode`,
          image.jpeg.bytes,
          { compress: false },
        );
      }
      checkPixelCount(image.rgbPixels, w * h * 3, 'image');
      let mask = '';
      if (image.alphaMaskPixels !== undefined) {
        checkPixelCount(image.alphaMaskPixels, w * h, 'alpha mask');
        const maskRef = this.writer.addStreamObject(
          `/Type /XObject /Subtype /Image ${size} /ColorSpace /DeviceGray /BitsPerComponent 8`,
          image.alphaMaskPixels,
        );
        mask = ` /SMask ${maskRef}`;
      }
      return this.writer.addStreamObject(
        `/Type /XObject /Subtype /Image ${size} /ColorSpace /DeviceRGB /BitsPerComponent 8${mask}`,
        image.rgbPixels,
      );
    });
  }

  reserveFormXObject(key: string): ResourceHandle {
    return this.once(this.forms, key, () => this.writer.reserveRef());
  }

  setFormXObject(ref: PdfRef, form: FormInput): void {
    const n = formatPdfNumber;
    this.writer.setStreamObject(
      ref,
      `/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 ${n(form.width)} ${n(form.height)}]` +
        ` /Resources ${form.resourcesDictionary}` +
        ` /Group << /S /Transparency /CS ${form.groupColorSpace} /I true /K false >>`,
      form.content,
    );
  }

  registerExtGState(fillAlpha: number, strokeAlpha: number, blendMode: BlendMode = 'normal'): ResourceHandle {
    const pdfBlend = BLEND_MODES[blendMode];
    if (pdfBlend === undefined) throw new Error(`PDF export: unknown blend mode ${String(blendMode)}`);
    const key = `${fillAlpha.toFixed(6)}:${strokeAlpha.toFixed(6)}:${blendMode}`;
    return this.once(this.states, key, () =>
      this.writer.addObject(
        `<< /Type /ExtGState /ca ${formatPdfNumber(fillAlpha)} /CA ${formatPdfNumber(strokeAlpha)} /BM /${pdfBlend} >>`,
      ),
    );
  }

  registerShading(key: string, dictionary: string): ResourceHandle {
    return this.once(this.shadings, key, () => this.writer.addObject(dictionary));
  }

  addFunction(dictionary: string): PdfRef {
    return this.writer.addObject(dictionary);
  }

  registerStandardFont(baseFont: string): ResourceHandle {
    return this.once(this.fonts, `standard:${baseFont}`, () =>
      this.writer.addObject(`<< /Type /Font /Subtype /Type1 /BaseFont /${baseFont} /Encoding /WinAnsiEncoding >>`),
    );
  }

  registerEmbeddedFont(key: string, input: EmbeddedFontInput): ResourceHandle {
    return this.once(this.fonts, `embedded:${key}`, (name) => embedCidFont(this.writer, name, input, this.subsetter));
  }

  buildResourcesDictionary(options: { includeForms?: boolean } = {}): string {
    const parts = ['/ProcSet [/PDF /ImageC]'];
    if (this.states.byKey.size > 0) parts.push(`/ExtGState << ${this.states.entries.join(' ')} >>`);
    const xobjects = [...this.images.entries, ...((options.includeForms ?? true) ? this.forms.entries : [])];
    if (xobjects.length > 0) parts.push(`/XObject << ${xobjects.join(' ')} >>`);
    if (this.shadings.byKey.size > 0) parts.push(`/Shading << ${this.shadings.entries.join(' ')} >>`);
    if (this.fonts.byKey.size > 0) parts.push(`/Font << ${this.fonts.entries.join(' ')} >>`);
    return `<< ${parts.join(' ')} >>`;
  }

  // The name is assigned before the objects are written (an embedded font's subset tag is
  // derived from it); the handle is cached only once they are.
  private once(kind: ResourceKind, key: string, write: (name: string) => PdfRef): ResourceHandle {
    const known = kind.byKey.get(key);
    if (known !== undefined) return known;
    const name = kind.nextName();
    const handle = { name, ref: write(name) };
    kind.byKey.set(key, handle);
    return handle;
  }
}

function checkPixelCount(pixels: Uint8Array, expected: number, what: string): void {
  if (pixels.length !== expected) {
    throw new Error(`PDF export: ${what} holds ${pixels.length} bytes, expected ${expected}`);
  }
}
