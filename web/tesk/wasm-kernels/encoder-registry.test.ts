import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createEncoderRegistry } from './encoder-registry.ts';
import { convertBitDepth, flattenAlpha, type RasterImage } from './raster-transforms.ts';
import { loadBuiltCodecs } from './testing.ts';
import { shareLoad } from './wasm-loader.ts';

const registry = createEncoderRegistry({ codecs: shareLoad(loadBuiltCodecs) });

function image(channels: number, bitDepth: number, width = 2, height = 2): RasterImage {
  const n = width * height * channels;
  const data = bitDepth === 16 ? new Uint16Array(n) : new Uint8Array(n);
  for (let i = 0; i < n; i++) data[i] = bitDepth === 16 ? (i * 4099) & 0xffff : i & 0xff;
  return { width, height, channels, bitDepth, data };
}

test('BMP layouts: padded 24-bit rows, kept alpha, 16-bit samples by their high byte', async () => {
  const rgb = await registry.encode(image(3, 8), 'bmp');
  assert.equal(rgb.length, 70);
  const view = new DataView(rgb.buffer, rgb.byteOffset);
  assert.equal(String.fromCharCode(rgb[0]!, rgb[1]!), 'BM');
  assert.equal(view.getUint32(2, true), 70);
  assert.equal(view.getUint32(10, true), 54);
  assert.equal(view.getInt32(22, true), 2);
  assert.equal(view.getUint16(28, true), 24);
  assert.equal(view.getInt32(38, true), 2835);
  // bottom row first, BGR, then two zero bytes of padding
  assert.deepEqual([...rgb.subarray(54, 62)], [8, 7, 6, 11, 10, 9, 0, 0]);

  const rgba: RasterImage = { width: 1, height: 1, channels: 4, bitDepth: 8, data: Uint8Array.of(10, 20, 30, 40) };
  const bmp32 = await registry.encode(rgba, 'bmp');
  assert.equal(bmp32.length, 58);
  assert.deepEqual([...bmp32.subarray(54)], [30, 20, 10, 40]);

  const wide: RasterImage = {
    width: 1,
    height: 1,
    channels: 3,
    bitDepth: 16,
    data: Uint16Array.of(0x1234, 0xabcd, 0x00ff),
  };
  assert.deepEqual([...(await registry.encode(wide, 'bmp')).subarray(54, 57)], [0x00, 0xab, 0x12]);
});

test('refusals name the format and the mismatch', async () => {
  const cases: [string, RasterImage, Record<string, unknown>, string][] = [
    ['svg', image(4, 8), {}, 'No encoder available for format: svg'],
    ['bmp', image(1, 8), {}, 'BMP encoder requires 3 or 4 channel images, got 1 channels'],
    ['bmp', image(4, 16), { bitDepthMismatch: 'error' }, 'BMP encoder only supports 8-bit images, got 16-bit'],
    ['jpeg', image(3, 16), { bitDepthMismatch: 'error' }, 'JPEG only supports 8-bit images, got 16-bit'],
    ['jpeg', image(4, 8), { alphaMismatch: 'error' }, 'JPEG does not support alpha channel'],
    ['jpeg', image(4, 8), { alphaMismatch: 'blend' }, 'Unknown alpha handling option: blend'],
    [
      'jpeg',
      image(2, 8),
      {},
      'JPEG encoder does not support alpha channel. Use transforms to flatten or discard alpha first.',
    ],
    ['jpeg', image(1, 8), {}, 'JPEG encoder requires 3-channel RGB images, got 1 channels'],
    ['webp', image(1, 8), { lossless: true }, 'WebP encoder requires 3 or 4 channel images, got 1 channels'],
    [
      'webp',
      image(3, 16),
      { lossless: true, bitDepthMismatch: 'error' },
      'WebP WASM encoder only supports 8-bit images, got 16-bit',
    ],
    ['webp', image(3, 16), { bitDepthMismatch: 'error' }, 'Canvas encoding only supports 8-bit images, got 16-bit'],
    ['ico', image(2, 8), {}, 'ICO encoder requires 3 or 4 channel images, got 2 channels'],
    ['gif', image(1, 8), {}, 'GIF encoder requires 3 or 4 channel images, got 1 channels'],
  ];
  for (const [format, input, options, text] of cases) {
    await assert.rejects(registry.encode(input, format, options), { message: text }, `${format} ${text}`);
  }
  assert.throws(() => registry.getEncoder('svg'), { message: 'No encoder available for format: svg' });
  assert.throws(() => convertBitDepth(image(3, 8), 16), { message: 'Unsupported bit depth conversion: 8 -> 16' });
});

test('the codec refuses pixel data that does not match the size, counted in 64 bits', async () => {
  const codecs = await loadBuiltCodecs();
  assert.throws(() => codecs.encodeBmp(new Uint8Array(11), 2, 2, 3), {
    message: 'Invalid pixel data length: expected 12 (2x2x3), got 11',
  });
  // 65536 x 65536 x 4 wraps to 0 in 32 bits
  assert.throws(() => codecs.encodePng(new Uint8Array(0), 65536, 65536, 4, 8, 6), {
    message: /^Invalid pixel data length: expected 17179869184 \(65536x65536x4\), got 0/,
  });
});

test('JPEG of an RGBA image is composited over white by default', async () => {
  const transparent: RasterImage = { width: 8, height: 8, channels: 4, bitDepth: 8, data: new Uint8Array(256) };
  const codecs = await loadBuiltCodecs();
  const decoded = codecs.decodeJpeg(await registry.encode(transparent, 'jpeg'));
  assert.equal(decoded.channels, 3);
  assert.ok(decoded.data.every((v) => v >= 250));
  const half = flattenAlpha(
    { width: 1, height: 1, channels: 4, bitDepth: 16, data: Uint16Array.of(0, 65535, 0, 32768) },
    [255, 0, 0],
  );
  assert.deepEqual([...half.data], [32767, 32768, 0]);
});
