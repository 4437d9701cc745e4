import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { LabelFontLoader } from './api.ts';
import { LABEL_FONT_FILE, SUBSETTER_FILE, installedAssetFetch } from './testing/label-font-files.ts';
import { hbSubsetterFromExports, instantiateSubsetter } from './hb-subsetter.ts';
import { layoutLabelText } from './label-layout.ts';
import { parseSfnt } from './sfnt-font.ts';

const fontBytes = new Uint8Array(readFileSync(LABEL_FONT_FILE));
const font = parseSfnt(fontBytes);
const subsetter = await instantiateSubsetter(new Uint8Array(readFileSync(SUBSETTER_FILE)));
const code = (ch: string) => ch.codePointAt(0)!;

describe('layout', () => {
  const label = { x: 100, y: 50, text: 'Aж✓', size: 12, align: 'left', baseline: 'middle' } as const;
  const scale = 12 / font.unitsPerEm;
  const width = [...label.text].reduce((sum, ch) => sum + font.advanceWidth(font.glyphIndex(code(ch)))! * scale, 0);

  test('glyphs advance by their own widths; a missing character is glyph 0 with its advance', () => {
    const { usages, placements } = layoutLabelText(font, label);
    assert.deepEqual(
      usages.map((u) => [u.unicode, u.cid === u.glyphId, u.glyphId === 0]),
      [
        ['A', true, false],
        ['ж', true, false],
        ['✓', true, true],
      ],
    );
    assert.equal(placements[0]!.originX, 100);
    assert.equal(placements[1]!.originX, 100 + usages[0]!.advanceWidth * scale);
    assert.equal(placements[2]!.originY, 50 + ((font.ascender + font.descender) * scale) / 2);
  });

  test('centred text starts half its width left; right-aligned text ends at x; baselines', () => {
    const centred = layoutLabelText(font, { ...label, align: 'center', baseline: 'top' }).placements;
    assert.ok(Math.abs(centred[0]!.originX - (100 - width / 2)) < 1e-9);
    assert.equal(centred[0]!.originY, 50 + font.ascender * scale);
    const right = layoutLabelText(font, { ...label, align: 'right', baseline: 'bottom' }).placements;
    const last = right[2]!;
    assert.ok(Math.abs(last.originX + font.advanceWidth(0)! * scale - 100) < 1e-9);
    assert.equal(last.originY, 50 + font.descender * scale);
  });
});

describe('subsetting', () => {
  test('kept glyphs keep their ids; glyph 0 alone still subsets; the subset is a few kilobytes', () => {
    const ids = [...'Knit'].map((ch) => font.glyphIndex(code(ch)));
    const subset = parseSfnt(subsetter.subset(fontBytes, ids));
    for (const ch of 'Knit') assert.equal(subset.glyphIndex(code(ch)), font.glyphIndex(code(ch)));
    assert.equal(subset.advanceWidth(ids[0]!), font.advanceWidth(ids[0]!));
    const only = subsetter.subset(fontBytes, [0]);
    assert.ok(only.length > 0 && only.length < 5000);
    assert.ok(subsetter.subset(fontBytes, ids).length < 10_000);
  });

  test('bad glyph ids and a module without the exports are refused', () => {
    assert.throws(() => subsetter.subset(fontBytes, []), { message: 'font subset: at least one glyph id is required' });
    assert.throws(() => subsetter.subset(fontBytes, [1.5]), { message: 'font subset: invalid glyph id 1.5' });
    assert.throws(() => subsetter.subset(fontBytes, [65536]), { message: 'font subset: invalid glyph id 65536' });
    assert.throws(() => hbSubsetterFromExports({ malloc: () => 0 } as unknown as WebAssembly.Exports), {
      message: 'font subset: hb-subset wasm missing export "free"',
    });
  });

  test('a damaged font file fails with a message', () => {
    assert.throws(() => parseSfnt(fontBytes.subarray(0, 200)), /label font: .* outside the font file/);
    assert.throws(() => parseSfnt(new Uint8Array(16)), { message: 'label font: not a TrueType or OpenType font' });
  });
});

describe('loading', () => {
  test('one shared load per page life; a failed load is forgotten and tried again', async () => {
    const requests: string[] = [];
    let failNext = true;
    const loader = new LabelFontLoader(async (name) => {
      requests.push(name);
      if (failNext) {
        failNext = false;
        return new Response('', { status: 503 });
      }
      return installedAssetFetch(name);
    });
    await assert.rejects(loader.loadLabelFont(), {
      message: 'chart-export-pdf-font: failed to fetch label font (503)',
    });
    const [a, b] = [loader.loadLabelFontAndSubsetter(), loader.loadLabelFontAndSubsetter()];
    const [kitA, kitB] = await Promise.all([a, b]);
    assert.equal(kitA.font, kitB.font);
    assert.equal(kitA.subsetter, kitB.subsetter);
    await loader.loadLabelFontAndSubsetter();
    assert.deepEqual(requests, ['roboto-400-normal.ttf', 'roboto-400-normal.ttf', 'hb-subset.wasm']);
  });

  test('a missing subsetter names its asset', async () => {
    const loader = new LabelFontLoader(async () => new Response('', { status: 404 }));
    await assert.rejects(loader.loadSubsetter(), {
      message: 'pdf font subsetter: failed to fetch hb-subset.wasm (404)',
    });
  });
});
