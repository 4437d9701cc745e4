// The page's favicon: the brand mark, a white "M" on the app's near-black, drawn at build
// time as a 32 x 32 icon file (one uncompressed 32-bit bitmap).
import { GRID as SIZE, pixel } from './brand-mark.mjs';

export function faviconIco() {
  const pixelBytes = SIZE * SIZE * 4;
  const maskBytes = (SIZE / 8) * SIZE; // 1 bit per pixel, rows padded to 4 bytes (32 bits)
  const imageBytes = 40 + pixelBytes + maskBytes;
  const out = Buffer.alloc(6 + 16 + imageBytes);
  // ICONDIR and one ICONDIRENTRY.
  out.writeUInt16LE(0, 0);
  out.writeUInt16LE(1, 2);
  out.writeUInt16LE(1, 4);
  out.writeUInt8(SIZE, 6);
  out.writeUInt8(SIZE, 7);
  out.writeUInt16LE(1, 10); // planes
  out.writeUInt16LE(32, 12); // bits per pixel
  out.writeUInt32LE(imageBytes, 14);
  out.writeUInt32LE(22, 18);
  // BITMAPINFOHEADER: the height counts the colour and mask halves together.
  const header = 22;
  out.writeUInt32LE(40, header);
  out.writeInt32LE(SIZE, header + 4);
  out.writeInt32LE(SIZE * 2, header + 8);
  out.writeUInt16LE(1, header + 12);
  out.writeUInt16LE(32, header + 14);
  out.writeUInt32LE(pixelBytes + maskBytes, header + 20);
  // Pixels, bottom row first, as BGRA; the AND mask stays all zero (every pixel opaque).
  let at = header + 40;
  for (let row = SIZE - 1; row >= 0; row--) {
    for (let col = 0; col < SIZE; col++) {
      const [r, g, b] = pixel(col, row);
      out[at++] = b;
      out[at++] = g;
      out[at++] = r;
      out[at++] = 255;
    }
  }
  return out;
}
