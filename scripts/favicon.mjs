// The page's favicon: the brand mark, a white "M" on the app's near-black, drawn at build
// time as a 32 x 32 icon file (one uncompressed 32-bit bitmap).
const SIZE = 32;
const BACKGROUND = [10, 10, 10];
const INK = [255, 255, 255];
// The mark's strokes as segments in pixel coordinates, and their half thickness.
const STROKES = [
  [7, 25, 7, 7],
  [7, 7, 16, 19],
  [16, 19, 25, 7],
  [25, 7, 25, 25],
];
const HALF_WIDTH = 1.7;

function distanceToSegment(px, py, [x1, y1, x2, y2]) {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const t = Math.max(0, Math.min(1, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

// Coverage of a pixel by the mark, from 4 x 4 samples, for smooth edges.
function coverage(x, y) {
  let inside = 0;
  for (let sy = 0; sy < 4; sy++) {
    for (let sx = 0; sx < 4; sx++) {
      const px = x + (sx + 0.5) / 4;
      const py = y + (sy + 0.5) / 4;
      if (STROKES.some((s) => distanceToSegment(px, py, s) <= HALF_WIDTH)) inside++;
    }
  }
  return inside / 16;
}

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
      const a = coverage(col, row);
      const [r, g, b] = BACKGROUND.map((bg, i) => Math.round(bg + (INK[i] - bg) * a));
      out[at++] = b;
      out[at++] = g;
      out[at++] = r;
      out[at++] = 255;
    }
  }
  return out;
}
