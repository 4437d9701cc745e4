import { test } from 'node:test';
import assert from 'node:assert/strict';
import { initialCollapsed, sectionSettingKey } from './section-state.ts';

test('the remembered state wins over the default, and only "true" means collapsed', () => {
  const cases: Array<[string | null, boolean, boolean]> = [
    [null, true, false],
    [null, false, true],
    ['true', true, true],
    ['false', false, false],
    ['yes', false, false],
    ['', true, false],
  ];
  for (const [stored, defaultOpen, collapsed] of cases)
    assert.equal(initialCollapsed(stored, defaultOpen), collapsed, `${stored} / ${defaultOpen}`);
  assert.equal(sectionSettingKey('tesk-instructions-repeats'), 'tesk-section-tesk-instructions-repeats');
});
