import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStitchLibrary, resolvedStitchWidth, type ChartCell } from '../chart-model/api.ts';
import {
  BUILTIN_PATTERNS,
  checkPatternBlock,
  patternCategories,
  patternDisplayName,
  patternFileStitchWidth,
  tilePattern,
  type StitchPattern,
} from './api.ts';
import { BUILTIN_STITCHES } from '../chart-model/builtin-stitches.ts';

const library = createStitchLibrary();
const widthOf = (id: string) => resolvedStitchWidth(id, library);
const pattern = (id: string) => BUILTIN_PATTERNS.find((p) => p.id === id)!;

/** A row as short text: K, P, . empty, ~ continuation, [id] other stitches. */
function rowText(row: readonly ChartCell[]): string {
  return row
    .map((cell) => {
      if (cell.type === 'no-stitch') return '.';
      if (cell.type === 'continuation') return '~';
      return cell.stitchId === 'knit' ? 'K' : cell.stitchId === 'purl' ? 'P' : `[${cell.stitchId}]`;
    })
    .join('');
}

test('the built-in list: 81 patterns in the nine categories, 13 cables, 11 brioche, every block whole', () => {
  assert.equal(BUILTIN_PATTERNS.length, 81);
  assert.equal(new Set(BUILTIN_PATTERNS.map((p) => p.id)).size, 81);
  const count = (category: string) => BUILTIN_PATTERNS.filter((p) => p.category === category).length;
  assert.equal(count('cables'), 13);
  assert.equal(count('brioche'), 11);
  const categories = new Set(patternCategories.map((c) => c.id));
  const known = new Set([...BUILTIN_STITCHES.map((s) => s.id)]);
  for (const p of BUILTIN_PATTERNS) {
    assert.ok(categories.has(p.category!), p.id);
    assert.equal(checkPatternBlock(p.block, widthOf), null, p.id);
    assert.equal(checkPatternBlock(p.block, patternFileStitchWidth), null, p.id);
    for (const cell of p.block.flat()) {
      if (cell !== null && !known.has(cell)) assert.ok(library.has(cell), `${p.id}: ${cell}`);
    }
  }
  assert.deepEqual(
    [BUILTIN_PATTERNS[0]!.id, BUILTIN_PATTERNS[3]!.id, BUILTIN_PATTERNS[80]!.id],
    ['stockinette', 'rib-1x1', 'brioche-zigzag'],
  );
});

test('family rules and transcribed blocks give the listed cells', () => {
  const blocks: [string, string[]][] = [
    ['rib-3x1', ['KKKP']],
    ['box', ['KKPP', 'KKPP', 'PPKK', 'PPKK']],
    ['diagonal-rib', ['KKPP', 'KPPK', 'PPKK', 'PKKP']],
    ['cable-1x1', ['P[1/1 LC]~P', 'PKKP']],
    ['brioche-rib', ['[brk][sl1yo]', '[sl1yo][brp]']],
    ['interrupted-brioche', ['[brk][sl1yo]', '[sl1yo][brp]', '[brk][sl1yo]', '[sl1yo][brp]', '[brk]K', 'KK']],
    ['seeded-rib', ['KKKP', 'PKPP']],
  ];
  for (const [id, rows] of blocks) {
    const tiled = tilePattern(pattern(id), pattern(id).block[0]!.length, rows.length, 'y', widthOf);
    assert.deepEqual(tiled.map(rowText), rows, id);
  }
  const zigzag = pattern('brioche-zigzag').block;
  assert.deepEqual(zigzag[4], ['brkyobrk', null, null, 'sl1yo', 'brk', 'sl1yo', 'brrsldec', 'sl1yo']);
  assert.deepEqual(zigzag[30], ['brk', 'sl1yo', 'brk', 'sl1yo', 'brk', 'sl1yo', 'brk', 'sl1yo']);
  assert.equal(pattern('brioche-chevron').block[4]![4], 'br4stinc');
});

test('tiling repeats across and down and leaves a row empty past a stitch that does not fit', () => {
  const cases: [string, number, number, string[]][] = [
    ['rib-3x1', 10, 1, ['KKKPKKKPKK']],
    ['cable-2x2-left', 4, 1, ['P...']],
    ['cable-2x2-left', 5, 1, ['P[2/2 LC]~~~']],
    ['cable-2x2-left', 6, 2, ['P[2/2 LC]~~~P', 'PKKKKP']],
    ['plait-cable', 12, 3, ['[2/2 RC]~~~KK[2/2 RC]~~~KK', 'KKKKKKKKKKKK', 'KK[2/2 LC]~~~KK[2/2 LC]~~~']],
    ['brioche-rib-2x2', 4, 2, ['[brk2]~[sl2yo]~', '[sl2yo]~[brp2]~']],
  ];
  for (const [id, width, height, rows] of cases) {
    assert.deepEqual(tilePattern(pattern(id), width, height, 'y', widthOf).map(rowText), rows, `${id} ${width}`);
  }
  const shortRun: StitchPattern = { id: 'x', name: 'x', block: [['2/2 LC', null, 'knit']] };
  assert.deepEqual(tilePattern(shortRun, 6, 1, 'y', widthOf).map(rowText), ['[2/2 LC]~~~.K']);
  const cell = tilePattern(pattern('cable-1x1'), 4, 2, 'yarn-7', widthOf)[1]![1];
  assert.deepEqual(cell, { type: 'stitch', stitchId: 'knit', yarnId: 'yarn-7' });
  assert.deepEqual(tilePattern(pattern('cable-1x1'), 4, 1, 'y', widthOf)[0]![2], {
    type: 'continuation',
    anchorCol: 1,
    anchorRow: 0,
  });
});

test('the block check gives the first failing reason', () => {
  const wide = Array<string>(33).fill('knit');
  const cases: [(string | null)[][], string | null][] = [
    [[], 'too_few_rows'],
    [Array.from({ length: 33 }, () => ['knit']), 'too_many_rows'],
    [[[]], 'too_few_columns'],
    [[wide], 'too_many_columns'],
    [[['knit'], ['knit', 'purl']], 'ragged_rows'],
    [[['knit', null]], 'cut_cable'],
    [[['2/2 LC', null, null, null]], null],
    [[['2/2 LC', null, null]], 'cable_past_edge'],
    [[['2/2 LC', null, 'knit', null]], 'cable_overlap'],
    [[['no-stitch', 'brkyobrk', null, null]], null],
  ];
  for (const [block, reason] of cases) assert.equal(checkPatternBlock(block, patternFileStitchWidth), reason);
  assert.equal(checkPatternBlock([['knit', null]]), null, 'without widths only the shape is checked');
});

test('display names: built-ins through their translation key, user patterns by their own name', () => {
  const translate = (key: string) => `<${key}>`;
  assert.equal(patternDisplayName(pattern('seed'), translate), '<tesk_pattern_name.seed>');
  assert.equal(patternDisplayName({ id: 'custom-1', name: 'Mine', block: [['knit']] }, translate), 'Mine');
});
