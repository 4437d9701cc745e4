// The application's icons in the hicolor theme layout, drawn from the brand mark:
//   node packaging/icons.mjs OUTDIR NAME
// writes OUTDIR/hicolor/<n>x<n>/apps/NAME.png for the usual sizes and
// OUTDIR/hicolor/scalable/apps/NAME.svg.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { markSvg, pixel } from '../scripts/brand-mark.mjs';

export const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

// The mark as an 8-bit RGB PNG of size x size pixels.
export function markPng(size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per channel
  header[9] = 2; // colour type: RGB
  const stride = size * 3 + 1;
  const raw = Buffer.alloc(stride * size);
  for (let y = 0; y < size; y++) {
    raw[y * stride] = 0; // filter: none
    for (let x = 0; x < size; x++) {
      const [r, g, b] = pixel(x, y, size);
      const at = y * stride + 1 + x * 3;
      raw[at] = r;
      raw[at + 1] = g;
      raw[at + 2] = b;
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const [outdir, name] = process.argv.slice(2);
if (!outdir || !name) {
  console.error('usage: node packaging/icons.mjs OUTDIR NAME');
  process.exit(2);
}
for (const size of ICON_SIZES) {
  const folder = join(outdir, 'hicolor', `${size}x${size}`, 'apps');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), markPng(size));
}
const scalable = join(outdir, 'hicolor', 'scalable', 'apps');
mkdirSync(scalable, { recursive: true });
writeFileSync(join(scalable, `${name}.svg`), markSvg());
