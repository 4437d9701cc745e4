import { test } from 'node:test';
import assert from 'node:assert/strict';
import { activePreset, initialRules, problemRowCount } from './instructions-rules.ts';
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
