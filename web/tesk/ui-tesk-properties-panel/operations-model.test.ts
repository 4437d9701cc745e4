import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStitchLibrary, type Yarn } from '../chart-model/api.ts';
import {
  canReplaceColour,
  canReplaceWith,
  chosenOrFirst,
  pageOfPosition,
  stitchCandidates,
  targetLine,
  typedAmount,
  yarnCandidates,
  type TargetLineInput,
} from './operations-model.ts';
import { OPERATIONS_TEXTS_EN } from './operations-texts.ts';
import { defaultYarnModel } from '../chart-model/yarn-model.ts';

const none = { chart: { cols: 24, rows: 32 }, selection: null, onChart: null, clipboard: null };

test('target-line texts', () => {
  const fill = (text: string, params: Record<string, number> = {}) =>
    text.replace(/\{(\w+)\}/g, (_m, name: string) => String(params[name]));
  const table: [Partial<TargetLineInput> & Pick<TargetLineInput, 'scope'>, string, boolean][] = [
    [{ scope: 'chart' }, 'Whole chart · 24 × 32', false],
    [{ scope: 'chart', chart: null }, 'Whole chart', false],
    [{ scope: 'clipboard' }, 'Clipboard empty', true],
    [{ scope: 'clipboard', clipboard: { cols: 3, rows: 2 } }, 'Clipboard · 3 × 2', false],
    [{ scope: 'selection' }, 'Nothing selected', true],
    [
      { scope: 'selection', selection: { cols: 4, rows: 6 }, onChart: { cols: 4, rows: 6 } },
      'Selection · 4 × 6',
      false,
    ],
    [
      { scope: 'selection', selection: { cols: 10, rows: 6 }, onChart: { cols: 4, rows: 6 } },
      'Selection · 10 × 6 (4 × 6 on chart)',
      false,
    ],
    [{ scope: 'selection', selection: { cols: 3, rows: 3 } }, 'Selection · 3 × 3 (none on chart)', false],
  ];
  for (const [input, expected, muted] of table) {
    const line = targetLine({ ...none, ...input });
    assert.equal(fill(OPERATIONS_TEXTS_EN[line.key]!, line.params), expected);
    assert.equal(line.muted, muted, expected);
  }
});

test('replace candidates and the width rule', () => {
  const library = createStitchLibrary();
  const offers = stitchCandidates(['knit', '2/2 LC', 'mystery', '3/2 LC kkkkp'], library);
  assert.deepEqual(
    offers.map((o) => [o.id, o.width, o.definition !== undefined]),
    [
      ['knit', 1, true],
      ['2/2 LC', 4, true],
      // A stitch only a file knows: listed by its id, one wide, as chart readers count it.
      ['mystery', 1, false],
      ['3/2 LC kkkkp', 5, true],
    ],
  );
  const [knit, cable, mystery] = offers;
  const allowed = (from: (typeof offers)[number] | null) =>
    [...library.values()].filter((s) => canReplaceWith(from ?? null, s)).map((s) => s.id);
  // A four-wide cable may become only another four-wide stitch, never itself.
  assert.deepEqual(allowed(cable!), ['2/2 RC', '3/1 RC', '3/1 LC', '1/3 RC', '1/3 LC']);
  assert.ok(!allowed(knit!).includes('knit') && allowed(knit!).includes('purl'));
  assert.ok(allowed(mystery!).includes('knit') && !allowed(mystery!).includes('2/2 LC'));
  assert.deepEqual(allowed(null), []);

  // The remembered choice while offered, else the first, else none.
  assert.equal(chosenOrFirst(offers, mystery!), mystery);
  assert.equal(chosenOrFirst(offers, null), knit);
  assert.equal(chosenOrFirst([], knit!), null);
});

test('colour replacement: palette yarns only, and a new colour that differs', () => {
  const yarn = (id: string, color: string): Yarn => ({ id, name: id, color, model: defaultYarnModel(id, id, color) });
  const palette = [yarn('y1', '#FF0000'), yarn('y2', '#00ff00')];
  assert.deepEqual(
    yarnCandidates(['y2', 'y1'], palette).map((y) => y.id),
    ['y2', 'y1'],
  );
  assert.throws(() => yarnCandidates(['y9'], palette), { message: 'Replace: the target holds an unknown yarn "y9"' });
  assert.equal(canReplaceColour(palette[0]!, '#ff0000'), false);
  assert.equal(canReplaceColour(palette[0]!, '#ff0001'), true);
  assert.equal(canReplaceColour(null, '#ff0001'), false);
});

test('shift amounts and the page of a saved pattern', () => {
  const table: [string, number][] = [
    ['-3', -3],
    ['4', 4],
    ['abc', 7],
    ['', 7],
    ['Infinity', 7],
    ['2.9', 2],
  ];
  for (const [text, expected] of table) assert.equal(typedAmount(text, 7), expected, text);
  assert.equal(pageOfPosition(13, 6), 2);
  assert.equal(pageOfPosition(5, 6), 0);
});
