import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hsvFromColor, hsvToHex, normalizeHexColor, rgb8ToHsv, type Hsv } from './hsv-color.ts';

test('HSV and RGB convert both ways across every hue sector', () => {
  // [hsv, hex]: one colour per 60° sector, the sector edges, 360 as 0 and the greys.
  const table: [Hsv, string][] = [
    [{ h: 0, s: 1, v: 1 }, '#ff0000'],
    [{ h: 30, s: 1, v: 1 }, '#ff8000'],
    [{ h: 90, s: 1, v: 1 }, '#80ff00'],
    [{ h: 120, s: 1, v: 1 }, '#00ff00'],
    [{ h: 150, s: 1, v: 1 }, '#00ff80'],
    [{ h: 210, s: 1, v: 1 }, '#0080ff'],
    [{ h: 270, s: 1, v: 1 }, '#8000ff'],
    [{ h: 330, s: 1, v: 1 }, '#ff0080'],
    [{ h: 360, s: 1, v: 1 }, '#ff0000'],
    [{ h: 200, s: 0, v: 128 / 255 }, '#808080'],
    [{ h: 45, s: 0.5, v: 0 }, '#000000'],
  ];
  for (const [hsv, hex] of table) assert.equal(hsvToHex(hsv), hex, JSON.stringify(hsv));

  for (const hex of ['#ff0000', '#80ff00', '#0080ff', '#ff0080', '#abcdef', '#123456', '#808080']) {
    const channels = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
    assert.equal(hsvToHex(rgb8ToHsv(channels)), hex, `${hex} round trip`);
  }
  const pink = rgb8ToHsv([255, 0, 128]);
  assert.ok(pink.h > 329 && pink.h < 331, `hue ${pink.h}`);
});

test('a grey or black from outside keeps the hue; a damaged colour reads as black', () => {
  const current: Hsv = { h: 210, s: 0.8, v: 0.9 };
  assert.deepEqual(hsvFromColor('#808080', current), { h: 210, s: 0, v: 128 / 255 });
  assert.deepEqual(hsvFromColor('#000000', current), { h: 210, s: 0, v: 0 });
  assert.equal(hsvFromColor('#00ff00', current).h, 120);
  assert.equal(hsvFromColor('00FF00', current).h, 120);
  for (const damaged of ['red', '#fff', 'url(x)', '', '#12345g']) {
    assert.deepEqual(hsvFromColor(damaged, current), { h: 210, s: 0, v: 0 }, damaged);
  }
});

test('hex entry: six digits with or without "#", lower-cased; anything else refused', () => {
  assert.equal(normalizeHexColor('ABCDEF'), '#abcdef');
  assert.equal(normalizeHexColor('  #A0b1C2 '), '#a0b1c2');
  for (const bad of ['abcde', 'red', '##abcdef', '#abcdef0', '']) assert.equal(normalizeHexColor(bad), null, bad);
});
