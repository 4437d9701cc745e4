import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStitchLibrary } from '../chart-model/api.ts';
import {
  BUILTIN_PATTERNS,
  BUILTIN_PATTERN_IDS,
  TeskPatternSetError,
  type StitchPattern,
} from '../stitch-patterns/api.ts';
import type { PatternStatus } from '../store-pattern-library/api.ts';
import {
  LIBRARY_CATEGORIES,
  authorText,
  checkAll,
  checkAllState,
  checkOne,
  placeOf,
  recoveryFile,
  recoveryWindow,
  startRecovery,
  stitchNames,
  visiblePatterns,
} from './pattern-browser.ts';
import { importRefusal, recoveryRefusal } from './pattern-files.ts';
import { translateEnglish } from '../chart-model/strings-en.ts';
import { PatternLibraryFileError } from '../stitch-patterns/pattern-file.ts';

const custom = (id: string, category?: string): StitchPattern => ({
  id,
  name: `Mine ${id}`,
  block: [['knit']],
  ...(category === undefined ? {} : { category }),
});

// The library's view the dialog reads: built-ins first, then the user's patterns.
function library(customs: StitchPattern[]) {
  const all = () => [...BUILTIN_PATTERNS, ...customs];
  return {
    all,
    isBuiltIn: (id: string) => BUILTIN_PATTERN_IDS.has(id),
    get: (id: string) => {
      const found = all().find((p) => p.id === id);
      if (found === undefined) throw new Error(`Unknown stitch pattern: ${id}`);
      return found;
    },
  };
}

test('categories list their patterns; a custom pattern never shows under a built-in category', () => {
  const customs = Array.from({ length: 14 }, (_, i) => custom(`custom-${i + 1}`, i === 0 ? 'cables' : undefined));
  const lib = library(customs);
  assert.equal(LIBRARY_CATEGORIES.length, 11);
  assert.deepEqual([LIBRARY_CATEGORIES[0], LIBRARY_CATEGORIES.at(-1)], ['all', 'custom']);
  assert.equal(visiblePatterns(lib, 'all').length, BUILTIN_PATTERNS.length + 14);
  assert.deepEqual(
    visiblePatterns(lib, 'custom').map((p) => p.id),
    customs.map((p) => p.id),
  );
  const cables = visiblePatterns(lib, 'cables');
  assert.ok(cables.length > 0 && cables.every((p) => BUILTIN_PATTERN_IDS.has(p.id) && p.category === 'cables'));
  // Where the dialog opens: the category, the page of 12 holding the pattern, and its selection.
  assert.deepEqual(placeOf(lib, 'custom-14'), { category: 'custom', page: 1, selectedId: 'custom-14' });
  assert.deepEqual(placeOf(lib, 'custom-1'), { category: 'custom', page: 0, selectedId: 'custom-1' });
  assert.deepEqual(placeOf(lib, 'moss'), { category: 'seed', page: 0, selectedId: 'moss' });
  assert.throws(() => placeOf(lib, 'nope'), { message: 'Unknown stitch pattern: nope' });
  const uncategorised = { ...library([]), get: () => ({ id: 'seed', name: 'Seed', block: [['knit']] }) };
  assert.throws(() => placeOf(uncategorised, 'seed'), { message: 'Built-in pattern seed has no category' });
});

test('stitch names in reading order, once each, skipping gaps; an unknown id shows as itself', () => {
  const names = stitchNames(
    [
      ['purl', null, 'no-stitch', 'knit'],
      ['knit', '2/2 RC', null, null],
      ['<b>mystery</b>', 'purl', 'knit', 'knit'],
    ],
    createStitchLibrary(),
    translateEnglish,
  );
  assert.deepEqual(names, ['Purl', 'Knit', 'Cable 2/2 RC', '<b>mystery</b>']);
});

test('the author line names the category only for the nine built-in ones', () => {
  assert.deepEqual(authorText(custom('custom-1', 'cables'), false), { key: 'tesk_pattern.author.custom' });
  assert.deepEqual(authorText(BUILTIN_PATTERNS.find((p) => p.id === 'seed')!, true), {
    key: 'tesk_pattern.author.builtin_category',
    params: { category: 'seed' },
  });
  assert.deepEqual(authorText({ id: 'x', name: 'x', category: 'odd', block: [] }, true), {
    key: 'tesk_pattern.author.builtin',
  });
});

test('recovery: missing patterns start checked, present ones never can be, and the import keeps file order', () => {
  const statuses: Record<string, PatternStatus> = { a: 'present', b: 'missing', c: 'conflict', d: 'missing' };
  const statusOf = (p: StitchPattern) => statuses[p.id]!;
  const file = ['a', 'b', 'c', 'd'].map((id) => custom(id));
  let recovery = startRecovery('old.tesk', file, statusOf);
  assert.deepEqual([...recovery.checked], ['b', 'd']);
  assert.deepEqual(checkAllState(recovery, statusOf), { toggled: false, disabled: false });
  recovery = checkOne(recovery, 'c', true);
  assert.deepEqual(checkAllState(recovery, statusOf), { toggled: true, disabled: false });
  recovery = checkOne(checkOne(recovery, 'b', false), 'b', true);
  const chosen = recoveryFile(recovery);
  assert.deepEqual(
    chosen.patterns.map((p) => p.id),
    ['b', 'c', 'd'],
    'file order, whatever the order of checking',
  );
  assert.notEqual(chosen.patterns[0]!.block, file[1]!.block, 'blocks are copied');
  assert.deepEqual([...checkAll(recovery, statusOf, false).checked], []);
  assert.deepEqual([...checkAll(recovery, statusOf, true).checked], ['b', 'c', 'd']);

  const allPresent = startRecovery('same.set.tesk', [custom('a')], statusOf);
  assert.equal(allPresent.checked.size, 0);
  assert.deepEqual(checkAllState(allPresent, statusOf), { toggled: false, disabled: true });
  assert.deepEqual(checkAllState(startRecovery('empty', [], statusOf), statusOf), { toggled: false, disabled: true });
});

test('refused files: what the line under the buttons says', () => {
  const cases: [unknown, string, Record<string, string>?][] = [
    [new TeskPatternSetError(), 'tesk_pattern.recover.error.no_set'],
    [new SyntaxError('Unexpected token'), 'tesk_pattern.import.error.not_json'],
    [
      new PatternLibraryFileError('Not a Tesk pattern library file (expected version 1).'),
      'tesk_pattern.import.error.refused',
      { reason: 'Not a Tesk pattern library file (expected version 1).' },
    ],
    [
      new Error('Pattern library file is larger than 16 MiB.'),
      'tesk_pattern.import.error.refused',
      { reason: 'Pattern library file is larger than 16 MiB.' },
    ],
  ];
  for (const [error, key, params] of cases) {
    assert.deepEqual(importRefusal(error), params ? { key, params } : { key });
  }
  assert.deepEqual(recoveryRefusal(new TeskPatternSetError()), { key: 'tesk_pattern.recover.error.no_set' });
  assert.deepEqual(recoveryRefusal(new SyntaxError('x')), { key: 'tesk_pattern.recover.error.unreadable' });
});

test('the recovery list draws the rows in view and a few either side, within the list', () => {
  const cases: [scrollTop: number, viewHeight: number, count: number, expected: [number, number]][] = [
    [0, 640, 1000, [0, 14]],
    [6400, 640, 1000, [96, 114]],
    [63_900, 640, 1000, [994, 1000]],
    [0, 640, 3, [0, 3]],
    [0, 640, 0, [0, 0]],
    // A list scrolled past its end (the file shrank) or odd figures draw nothing out of range.
    [1e9, 640, 10, [10, 10]],
    [Number.NaN, Number.POSITIVE_INFINITY, 10, [0, 4]],
  ];
  for (const [scrollTop, viewHeight, count, expected] of cases) {
    assert.deepEqual(recoveryWindow(scrollTop, viewHeight, count), expected, `${scrollTop}, ${viewHeight}, ${count}`);
  }
});
