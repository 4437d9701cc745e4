import { test } from 'node:test';
import assert from 'node:assert/strict';
import { activePreset, initialRules, linesWithin, problemRowCount } from './instructions-rules.ts';
import { COMPACT_STYLE, RAW_STYLE } from '../chart-instructions/instruction-style.ts';

test('a preset shows as on only while the rules equal its style', () => {
  const rules = initialRules();
  assert.equal(activePreset(rules), 'standard');
  assert.equal(activePreset({ ...rules, capitalize: true }), null);
  assert.equal(activePreset({ ...COMPACT_STYLE }), 'compact');
  assert.equal(activePreset({ ...RAW_STYLE }), 'raw');
});

test('consecutive problems of one row count once', () => {
  assert.equal(problemRowCount([]), 0);
  assert.equal(problemRowCount([{ row: 2 }, { row: 2 }, { row: 5 }, { row: 2 }]), 3);
});

test('the preview shows the lines that fit its characters, line breaks counted, and never none', () => {
  const lines = ['aaaa', 'bbbb', 'cccc'];
  const cases: [readonly string[], number, number][] = [
    [lines, 4, 1],
    [lines, 8, 1], // "aaaa\nbbbb" is 9 characters
    [lines, 9, 2],
    [lines, 14, 3],
    [lines, 1000, 3],
    [['a very long single line'], 3, 1],
    [lines, 0, 1],
    [[], 10, 0],
  ];
  for (const [given, chars, shown] of cases) assert.equal(linesWithin(given, chars), shown, `${chars} characters`);
});
