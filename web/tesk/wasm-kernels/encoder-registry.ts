// The encoder registry: turns a raster image into the bytes of a file format. Each of the
// seven formats applies its transforms and checks, then encodes through the image codec
// module, or, for lossy WebP, through an offscreen canvas. The codec module is loaded on
// first use, once for all callers.
import type { ImageFormatModule } from './image-format.ts';
import {
  checkerboard,
  convertBitDepth,
  discardAlpha,
  flattenAlpha,
  flattenAlphaOver,
  sampleBytes,
  type RasterImage,
} from './raster-transforms.ts';

export type EncodeOptions = Record<string, unknown>;

export interface ImageEncoder {
  format: string;
  encode(image: RasterImage, options?: EncodeOptions): Promise<Uint8Array>;
}

// The canvas that lossy WebP draws into; the page's default is an OffscreenCanvas.
export interface EncodeCanvas {
  getContext(kind: '2d'): { putImageData(data: ImageData, x: number, y: number): void } | null;
  convertToBlob(options: { type: string; quality: number }): Promise<Blob>;
}

export interface EncoderRegistryDeps {
  codecs: () => Promise<ImageFormatModule>;
  createCanvas?: (width: number, height: number) => EncodeCanvas;
}

export interface EncoderRegistry {
  encode(image: RasterImage, format: string, options?: EncodeOptions): Promise<Uint8Array>;
  getEncoder(format: string): ImageEncoder;
}

const FORMATS = ['png', 'jpeg', 'webp', 'tiff', 'bmp', 'ico', 'gif'] as const;

// Converts 16-bit to 8-bit unless the caller asked for an error on a mismatch.
function eightBit(image: RasterImage, options: EncodeOptions, errorText: string): RasterImage {
  if (image.bitDepth === 8) return image;
  if (options.bitDepthMismatch === 'error') throw new Error(errorText);
  return convertBitDepth(image, 8);
}

function requireColour(image: RasterImage, name: string): void {
  if (image.channels !== 3 && image.channels !== 4) {
    throw new Error(`${name} encoder requires 3 or 4 channel images, got ${image.channels} channels`);
  }
}

function requireEightBit(image: RasterImage, text: string): void {
  if (image.bitDepth !== 8) throw new Error(text);
}

function handleJpegAlpha(image: RasterImage, handling: unknown): RasterImage {
  if (image.channels !== 4) return image;
  switch (handling ?? 'flatten-white') {
    case 'error':
      throw new Error('JPEG does not support alpha channel');
    case 'discard':
      return discardAlpha(image);
    case 'flatten-white':
      return flattenAlpha(image, [255, 255, 255]);
    case 'flatten-black':
      return flattenAlpha(image, [0, 0, 0]);
    case 'flatten-checkerboard':
      return flattenAlphaOver(image, checkerboard);
    default:
      throw new Error(`Unknown alpha handling option: ${String(handling)}`);
  }
}

async function canvasWebp(image: RasterImage, quality: number, deps: EncoderRegistryDeps): Promise<Uint8Array> {
  requireEightBit(image, `Canvas encoding only supports 8-bit images, got ${image.bitDepth}-bit`);
  const pixels = image.width * image.height;
  const rgba = new Uint8ClampedArray(pixels * 4);
  for (let p = 0; p < pixels; p++) {
    const c = image.channels;
    const grey = c < 3;
    for (let k = 0; k < 3; k++) rgba[p * 4 + k] = image.data[p * c + (grey ? 0 : k)] ?? 0;
    rgba[p * 4 + 3] = c === 4 ? (image.data[p * 4 + 3] ?? 255) : c === 2 ? (image.data[p * 2 + 1] ?? 255) : 255;
  }
  const canvas = (deps.createCanvas ?? ((w, h) => new OffscreenCanvas(w, h) as unknown as EncodeCanvas))(
    image.width,
    image.height,
  );
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Failed to get 2d context');
  context.putImageData(new ImageData(rgba, image.width, image.height), 0, 0);
  const blob = await canvas.convertToBlob({ type: 'image/webp', quality: quality / 100 });
  return new Uint8Array(await blob.arrayBuffer());
}

function makeEncoders(deps: EncoderRegistryDeps): Map<string, ImageEncoder> {
  const encoders: Record<(typeof FORMATS)[number], ImageEncoder['encode']> = {
    png: async (image, options = {}) => {
      const codecs = await deps.codecs();
      const level = typeof options.compressionLevel === 'number' ? options.compressionLevel : 6;
      return codecs.encodePng(sampleBytes(image), image.width, image.height, image.channels, image.bitDepth, level);
    },
    jpeg: async (input, options = {}) => {
      let image = input;
      if (image.bitDepth !== 8) {
        if (options.bitDepthMismatch === 'error') {
          throw new Error(`JPEG only supports 8-bit images, got ${image.bitDepth}-bit`);
        }
        image = convertBitDepth(image, 8);
      }
      image = handleJpegAlpha(image, options.alphaMismatch);
      requireEightBit(image, `JPEG encoder only supports 8-bit images, got ${image.bitDepth}-bit`);
      if (image.channels === 4 || image.channels === 2) {
        throw new Error(
          'JPEG encoder does not support alpha channel. Use transforms to flatten or discard alpha first.',
        );
      }
      if (image.channels !== 3) {
        throw new Error(`JPEG encoder requires 3-channel RGB images, got ${image.channels} channels`);
      }
      const quality = typeof options.quality === 'number' ? options.quality : 92;
      const codecs = await deps.codecs();
      return codecs.encodeJpeg(sampleBytes(image), image.width, image.height, 3, quality);
    },
    webp: async (input, options = {}) => {
      // With "error" the image keeps its depth and the encoder in use refuses it.
      const image = options.bitDepthMismatch === 'error' ? input : convertBitDepth(input, 8);
      if (options.lossless !== true) {
        return canvasWebp(image, typeof options.quality === 'number' ? options.quality : 90, deps);
      }
      requireEightBit(image, `WebP WASM encoder only supports 8-bit images, got ${image.bitDepth}-bit`);
      if (image.channels !== 3 && image.channels !== 4) {
        throw new Error(`WebP encoder requires 3 or 4 channel images, got ${image.channels} channels`);
      }
      const codecs = await deps.codecs();
      return codecs.encodeWebp(sampleBytes(image), image.width, image.height, image.channels);
    },
    tiff: async (image, options = {}) => {
      const codecs = await deps.codecs();
      const lzw = (options.compression ?? 'lzw') === 'lzw';
      return codecs.encodeTiff(sampleBytes(image), image.width, image.height, image.channels, image.bitDepth, lzw);
    },
    bmp: async (input, options = {}) => {
      const image = eightBit(input, options, `BMP encoder only supports 8-bit images, got ${input.bitDepth}-bit`);
      requireColour(image, 'BMP');
      const codecs = await deps.codecs();
      return codecs.encodeBmp(sampleBytes(image), image.width, image.height, image.channels);
    },
    ico: async (input, options = {}) => {
      const image = eightBit(input, options, `ICO encoder only supports 8-bit images, got ${input.bitDepth}-bit`);
      requireColour(image, 'ICO');
      const sizes = Array.isArray(options.sizes) ? options.sizes.map(Number) : [];
      const codecs = await deps.codecs();
      return codecs.encodeIco(
        sampleBytes(image),
        image.width,
        image.height,
        image.channels,
        sizes,
        options.resizeMethod === 'bilinear',
      );
    },
    gif: async (input, options = {}) => {
      const image = eightBit(input, options, `GIF encoder only supports 8-bit images, got ${input.bitDepth}-bit`);
      requireColour(image, 'GIF');
      const codecs = await deps.codecs();
      return codecs.encodeGif(
        sampleBytes(image),
        image.width,
        image.height,
        image.channels,
        options.quality === 'high',
      );
    },
  };
  return new Map(FORMATS.map((format) => [format, { format, encode: encoders[format] }]));
}

export function createEncoderRegistry(deps: EncoderRegistryDeps): EncoderRegistry {
  const encoders = makeEncoders(deps);
  const getEncoder = (format: string): ImageEncoder => {
    const encoder = encoders.get(format);
    if (!encoder) throw new Error(`No encoder available for format: ${format}`);
    return encoder;
  };
  return {
    getEncoder,
    encode: async (image, format, options) => getEncoder(format).encode(image, options),
  };
}
