// The codec module in Node (its bytes passed in): every format's output is read by Debian's
// tools, lossless formats decode back to the same pixels, files written by those tools decode,
// and damaged or oversize files are refused before anything is allocated.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loadBuiltCodecs } from '../../web/tesk/wasm-kernels/testing.ts';
import { crc32 } from './testing/crc32.ts';

const codecs = await loadBuiltCodecs();
const folder = mkdtempSync(join(tmpdir(), 'tesk-codecs-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));

function run(command: string, args: string[]): string {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}

function readBytes(path: string): Uint8Array {
  return new Uint8Array(readFileSync(path));
}

function save(name: string, bytes: Uint8Array): string {
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return path;
}

// A gradient with some noise, so that codes and back references get exercised.
function pixels(width: number, height: number, channels: number, bytesPerSample = 1): Uint8Array {
  const data = new Uint8Array(width * height * channels * bytesPerSample);
  for (let i = 0; i < data.length; i++) data[i] = ((i * 7) ^ (i >> 5) ^ ((i * 2654435761) >>> 27)) & 0xff;
  return data;
}

test('lossless formats are read by the tools and decode back to the same pixels', () => {
  const w = 37;
  const h = 23;
  const cases = [
    { name: 'rgba.png', c: 4, d: 8, enc: (p: Uint8Array) => codecs.encodePng(p, w, h, 4, 8, 6), dec: codecs.decodePng },
    {
      name: 'grey16.png',
      c: 1,
      d: 16,
      enc: (p: Uint8Array) => codecs.encodePng(p, w, h, 1, 16, 9),
      dec: codecs.decodePng,
    },
    {
      name: 'rgb16.png',
      c: 3,
      d: 16,
      enc: (p: Uint8Array) => codecs.encodePng(p, w, h, 3, 16, 1),
      dec: codecs.decodePng,
    },
    {
      name: 'rgb.tif',
      c: 3,
      d: 8,
      enc: (p: Uint8Array) => codecs.encodeTiff(p, w, h, 3, 8, false),
      dec: codecs.decodeTiff,
    },
    {
      name: 'ga.tif',
      c: 2,
      d: 8,
      enc: (p: Uint8Array) => codecs.encodeTiff(p, w, h, 2, 8, true),
      dec: codecs.decodeTiff,
    },
    {
      name: 'rgba16.tif',
      c: 4,
      d: 16,
      enc: (p: Uint8Array) => codecs.encodeTiff(p, w, h, 4, 16, true),
      dec: codecs.decodeTiff,
    },
    { name: 'rgb.webp', c: 3, d: 8, enc: (p: Uint8Array) => codecs.encodeWebp(p, w, h, 3), dec: codecs.decodeWebp },
    { name: 'rgba.webp', c: 4, d: 8, enc: (p: Uint8Array) => codecs.encodeWebp(p, w, h, 4), dec: codecs.decodeWebp },
    { name: 'rgb.bmp', c: 3, d: 8, enc: (p: Uint8Array) => codecs.encodeBmp(p, w, h, 3), dec: codecs.decodeBmp },
    {
      name: 'rgba.ico',
      c: 4,
      d: 8,
      enc: (p: Uint8Array) => codecs.encodeIco(p, w, h, 4, [], false),
      dec: (f: Uint8Array) => codecs.decodeIco(f),
    },
  ];
  for (const { name, c, d, enc, dec } of cases) {
    const source = pixels(w, h, c, d / 8);
    const file = enc.call(codecs, source);
    const path = save(name, file);
    const identified = run('identify', ['-format', '%w %h %z\n', path]).trim().split('\n')[0];
    assert.equal(identified, `${w} ${h} ${d}`, name);
    if (name.endsWith('.png')) run('pngcheck', ['-q', path]);
    if (name.endsWith('.tif')) assert.match(run('tiffinfo', [path]), /Image Width: 37 Image Length: 23/);
    if (name.endsWith('.webp')) run('dwebp', [path, '-o', join(folder, `${name}.png`)]);
    const decoded = dec.call(codecs, file);
    assert.deepEqual([decoded.width, decoded.height, decoded.channels, decoded.bitDepth], [w, h, c, d], name);
    assert.deepEqual(decoded.data, source, name);
  }
});

test('JPEG, GIF and resized ICO files are read by the tools', () => {
  const rgb = pixels(40, 30, 3);
  const jpeg = save('photo.jpg', codecs.encodeJpeg(rgb, 40, 30, 3, 85));
  assert.equal(run('identify', ['-format', '%m %w %h', jpeg]), 'JPEG 40 30');
  assert.equal(codecs.decodeJpeg(readBytes(jpeg)).width, 40);

  // Few colours: the finer palette keeps every one of them exactly.
  const flat = new Uint8Array(40 * 30 * 4);
  for (let p = 0; p < 40 * 30; p++) flat.set([(p % 5) * 50, (p % 3) * 90, 200, p % 7 === 0 ? 0 : 255], p * 4);
  for (const high of [true, false]) {
    const gif = save(`flat-${high}.gif`, codecs.encodeGif(flat, 40, 30, 4, high));
    assert.equal(run('identify', ['-format', '%m %w %h', gif]), 'GIF 40 30');
    const decoded = codecs.decodeGif(readBytes(gif));
    assert.equal(decoded.frames, 1);
    if (high) {
      for (let p = 0; p < 40 * 30; p++) {
        const want = flat[p * 4 + 3] === 0 ? [0, 0, 0, 0] : [...flat.subarray(p * 4, p * 4 + 4)];
        const got = [...decoded.data.subarray(p * 4, p * 4 + 4)];
        if (want[3] === 0) assert.equal(got[3], 0);
        else assert.deepEqual(got, want);
      }
    }
  }
  // A larger image through the LZW table resets.
  const noisy = save('noisy.gif', codecs.encodeGif(pixels(300, 200, 3), 300, 200, 3, true));
  assert.equal(run('identify', ['-format', '%w %h', noisy]), '300 200');

  for (const bilinear of [false, true]) {
    const ico = save(`icon-${bilinear}.ico`, codecs.encodeIco(pixels(64, 48, 4), 64, 48, 4, [16, 32, 256], bilinear));
    assert.equal(run('identify', ['-format', '%w ', ico]).trim(), '16 32 256');
    assert.equal(codecs.icoInfo(readBytes(ico)).frames, 3);
    assert.equal(codecs.decodeIco(readBytes(ico), 2).width, 256);
  }
  assert.throws(() => codecs.encodeIco(pixels(300, 2, 3), 300, 2, 3, [], false), /at most 256x256/);
});

test('files written by the tools decode: lossless WebP with transforms, little-endian LZW TIFF', () => {
  const source = pixels(50, 40, 4);
  const png = save('source.png', codecs.encodePng(source, 50, 40, 4, 8, 6));
  for (const [i, args] of [
    ['-lossless', '-z', '9'],
    ['-lossless', '-exact', '-q', '100'],
    ['-near_lossless', '100', '-lossless'],
  ].entries()) {
    const webp = join(folder, `cwebp-${i}.webp`);
    run('cwebp', ['-quiet', ...args, '-exact', png, '-o', webp]);
    const decoded = codecs.decodeWebp(readBytes(webp));
    assert.deepEqual(decoded.data, source, `cwebp ${args.join(' ')}`);
  }
  // a picture with few colours takes the palette (colour indexing) transform
  const few = new Uint8Array(50 * 40 * 4);
  for (let p = 0; p < 2000; p++) few.set([p % 3 ? 255 : 0, 0, (p >> 3) % 2 ? 128 : 0, 255], p * 4);
  const fewPng = save('few.png', codecs.encodePng(few, 50, 40, 4, 8, 6));
  run('cwebp', ['-quiet', '-lossless', '-exact', fewPng, '-o', join(folder, 'few.webp')]);
  // every pixel is opaque, so the file says it has no alpha and three channels come back
  const fewDecoded = codecs.decodeWebp(readBytes(join(folder, 'few.webp')));
  assert.equal(fewDecoded.channels, 3);
  assert.deepEqual(
    fewDecoded.data,
    few.filter((_, i) => i % 4 !== 3),
  );

  const tif = join(folder, 'magick.tif');
  run('convert', [png, '-compress', 'lzw', '-endian', 'LSB', tif]);
  const decoded = codecs.decodeTiff(readBytes(tif));
  assert.deepEqual(decoded.data, source);
});

test('damaged, cut short, lossy or oversize files are refused with a sentence', () => {
  const files = {
    png: codecs.encodePng(pixels(8, 8, 3), 8, 8, 3, 8, 6),
    jpeg: codecs.encodeJpeg(pixels(8, 8, 3), 8, 8, 3, 90),
    gif: codecs.encodeGif(pixels(8, 8, 3), 8, 8, 3, true),
    tiff: codecs.encodeTiff(pixels(8, 8, 3), 8, 8, 3, 8, true),
    webp: codecs.encodeWebp(pixels(8, 8, 3), 8, 8, 3),
    bmp: codecs.encodeBmp(pixels(8, 8, 3), 8, 8, 3),
  };
  const decoders = {
    png: codecs.decodePng,
    jpeg: codecs.decodeJpeg,
    gif: (f: Uint8Array) => codecs.decodeGif(f),
    tiff: codecs.decodeTiff,
    webp: codecs.decodeWebp,
    bmp: codecs.decodeBmp,
  };
  for (const [format, file] of Object.entries(files)) {
    const decode = decoders[format as keyof typeof decoders].bind(codecs);
    for (const cut of [1, 10, Math.floor(file.length / 2), file.length - 1]) {
      assert.throws(() => decode(file.subarray(0, cut)), Error, `${format} cut at ${cut}`);
    }
  }

  // A well-formed PNG header that asks for 100000 x 100000 pixels, with valid CRCs.
  const ihdr = new Uint8Array(17);
  const view = new DataView(ihdr.buffer);
  ihdr.set([73, 72, 68, 82]);
  view.setUint32(4, 100000);
  view.setUint32(8, 100000);
  ihdr.set([8, 6, 0, 0, 0], 12);
  const chunk = (type: Uint8Array) => {
    const out = new Uint8Array(type.length + 8);
    new DataView(out.buffer).setUint32(0, type.length - 4);
    out.set(type, 4);
    new DataView(out.buffer).setUint32(type.length + 4, crc32(type));
    return out;
  };
  const huge = Uint8Array.from([...files.png.subarray(0, 8), ...chunk(ihdr), ...chunk(Uint8Array.of(73, 69, 78, 68))]);
  assert.throws(() => codecs.decodePng(huge), {
    message: /PNG image of 100000x100000 pixels is larger than the 268435456 pixels/,
  });

  const lossy = save('lossy.webp', new Uint8Array());
  run('cwebp', ['-quiet', '-q', '70', save('lossy.png', files.png), '-o', lossy]);
  assert.throws(() => codecs.decodeWebp(readBytes(lossy)), {
    message: 'Lossy WebP is not supported: this decoder reads lossless WebP files only',
  });
});
