// Pure transforms of raster images that the encoders apply before encoding: bit depth, alpha
// removal and alpha compositing over a background.

export interface RasterImage {
  width: number;
  height: number;
  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; interleaved, rows top to bottom
  channels: number;
  bitDepth: number;
  data: Uint8Array | Uint16Array;
  colorSpace?: string;
  alphaPremultiplied?: boolean;
}

export type Rgb = readonly [number, number, number];

export function convertBitDepth(image: RasterImage, target: number): RasterImage {
  if (image.bitDepth === target) return image;
  if (image.bitDepth === 16 && target === 8) {
    const data = new Uint8Array(image.data.length);
    for (let i = 0; i < data.length; i++) data[i] = (image.data[i] ?? 0) >> 8;
    return { ...image, bitDepth: 8, data };
  }
  throw new Error(`Unsupported bit depth conversion: ${image.bitDepth} -> ${target}`);
}

export function discardAlpha(image: RasterImage): RasterImage {
  if (image.channels !== 4) return image;
  const pixels = image.width * image.height;
  const data = image.bitDepth === 16 ? new Uint16Array(pixels * 3) : new Uint8Array(pixels * 3);
  for (let p = 0; p < pixels; p++) {
    data[p * 3] = image.data[p * 4] ?? 0;
    data[p * 3 + 1] = image.data[p * 4 + 1] ?? 0;
    data[p * 3 + 2] = image.data[p * 4 + 2] ?? 0;
  }
  return { ...image, channels: 3, data };
}

// Composites a 4-channel image over a background chosen per pixel (8-bit colour values).
export function flattenAlphaOver(image: RasterImage, background: (x: number, y: number) => Rgb): RasterImage {
  const wide = image.bitDepth === 16;
  const full = wide ? 65535 : 255;
  const pixels = image.width * image.height;
  const data = wide ? new Uint16Array(pixels * 3) : new Uint8Array(pixels * 3);
  for (let p = 0; p < pixels; p++) {
    const bg = background(p % image.width, Math.floor(p / image.width));
    const a = (image.data[p * 4 + 3] ?? 0) / full;
    for (let c = 0; c < 3; c++) {
      const b = wide ? bg[c]! * 257 : bg[c]!;
      data[p * 3 + c] = Math.round((image.data[p * 4 + c] ?? 0) * a + b * (1 - a));
    }
  }
  return { ...image, channels: 3, data };
}

export function flattenAlpha(image: RasterImage, background: Rgb): RasterImage {
  return flattenAlphaOver(image, () => background);
}

// Squares of 8 x 8 pixels: grey 204 where the square's column and row sum to an even number.
export function checkerboard(x: number, y: number): Rgb {
  const light = (Math.floor(x / 8) + Math.floor(y / 8)) % 2 === 0;
  return light ? [204, 204, 204] : [153, 153, 153];
}

// The codec module's sample bytes: 8-bit samples as they are, 16-bit as big-endian pairs.
export function sampleBytes(image: RasterImage): Uint8Array {
  if (image.bitDepth !== 16) return image.data instanceof Uint8Array ? image.data : Uint8Array.from(image.data);
  const bytes = new Uint8Array(image.data.length * 2);
  for (let i = 0; i < image.data.length; i++) {
    const v = image.data[i] ?? 0;
    bytes[2 * i] = v >> 8;
    bytes[2 * i + 1] = v & 0xff;
  }
  return bytes;
}
