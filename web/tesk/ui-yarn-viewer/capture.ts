// Pictures of the 3-D view: the refusals of a capture request, its size against the device's
// limits, the rows flipped top first, and the encoding of a captured image as PNG, JPEG or
// BMP. The size checks are pure; encoding uses the page's canvas and the image codec module.
export interface CaptureRequestState {
  hidden: boolean;
  canvasW: number;
  canvasH: number;
  pending: boolean;
  hasContext: boolean;
  devicePixelRatio: number;
  maxViewport: readonly [number, number];
  maxTexture: number;
}

export interface CapturedImage {
  width: number;
  height: number;
  data: Uint8Array;
}

/** The picture's size, or the sentence that refuses it. */
export function captureSize(scale: number, s: CaptureRequestState): { width: number; height: number } {
  if (s.hidden) throw new Error('A picture was asked for while the viewer was hidden.');
  if (!(s.canvasW > 0 && s.canvasH > 0)) throw new Error('A picture was asked for while the viewer had no size.');
  if (s.pending) throw new Error('A picture was asked for while another was still being taken.');
  if (!(scale > 0) || !Number.isFinite(scale)) {
    throw new Error(`The scale of the picture is ${scale}; it must be above zero.`);
  }
  if (!s.hasContext) throw new Error('A picture was asked for after the drawing surface was lost.');
  const width = Math.round((s.canvasW * scale) / s.devicePixelRatio);
  const height = Math.round((s.canvasH * scale) / s.devicePixelRatio);
  const maxW = Math.min(s.maxViewport[0], s.maxTexture);
  const maxH = Math.min(s.maxViewport[1], s.maxTexture);
  if (width > maxW || height > maxH || width < 1 || height < 1) {
    throw new Error(
      `The picture would be ${width} by ${height} pixels; this graphics device takes up to ${maxW} by ${maxH}.`,
    );
  }
  return { width, height };
}

/** Bottom-up rows (as WebGL reads them) turned top row first, in place. */
export function flipRows(data: Uint8Array, width: number, height: number): Uint8Array {
  const row = width * 4;
  const swap = new Uint8Array(row);
  for (let y = 0; y < height >> 1; y++) {
    const a = y * row;
    const b = (height - 1 - y) * row;
    swap.set(data.subarray(a, a + row));
    data.copyWithin(a, b, b + row);
    data.set(swap, b);
  }
  return data;
}

export type ImageMime = 'image/png' | 'image/jpeg' | 'image/bmp';

export interface BmpEncoder {
  encodeBmp(data: Uint8Array, width: number, height: number, channels: number): Uint8Array;
}

/** Encodes a captured image by format; the browser encodes PNG and JPEG, the codec BMP. */
export async function encodeImage(
  image: CapturedImage,
  format: 'png' | 'jpg' | 'bmp',
  bmp: () => Promise<BmpEncoder>,
): Promise<Blob> {
  if (format === 'bmp') {
    const bytes = (await bmp()).encodeBmp(image.data, image.width, image.height, 4);
    return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/bmp' });
  }
  const mime: ImageMime = format === 'png' ? 'image/png' : 'image/jpeg';
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('The picture export could not get a drawing context.');
  const pixels = new ImageData(new Uint8ClampedArray(image.width * image.height * 4), image.width, image.height);
  pixels.data.set(image.data);
  context.putImageData(pixels, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) =>
    canvas.toBlob(resolve, mime, mime === 'image/jpeg' ? 0.92 : undefined),
  );
  if (!blob) throw new Error(`tesk sim image export: the browser encoded no ${mime}`);
  return blob;
}
