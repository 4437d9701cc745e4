import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { CommandMeta } from '../system-command-registry/api.ts';
import { filterItems, paletteItems, whenHolds } from './palette-items.ts';

test('`when` conditions: barrier terms, literals, negation and unknown terms', () => {
  const reached = new Set(['APP_INTERACTIVE']);
  const cases: Array<[string | undefined, boolean]> = [
    [undefined, true],
    ['  ', true],
    ['true', true],
    ['false', false],
    ['hasDocument', false],
    ['!hasDocument', true],
    ['appInteractive', true],
    ['appInteractive && !hasDocument', true],
    ['appInteractive&&hasDocument', false],
    ['! appInteractive', false],
    ['someFlag', true],
    ['!someFlag', false],
    ['true && !false', true],
  ];
  for (const [condition, holds] of cases)
    assert.equal(
      whenHolds(condition, (barrier) => reached.has(barrier)),
      holds,
      String(condition),
    );
});

const commands: CommandMeta[] = [
  { id: 'view.zoom-in', title: 'Zoom In', category: 'View' },
  { id: 'internal.debug', title: 'Debug' },
  { id: 'file.open', title: 'Open Chart', category: 'File', when: 'hasDocument' },
  { id: 'file.new', title: 'New Chart', category: 'File', when: '!hasDocument' },
  { id: 'chart.preview', title: 'Preview view', category: 'Chart' },
  { id: 'chart.untitled' },
  { id: 'view.reset', title: 'Reset', category: 'view' },
];

const items = paletteItems(commands, {
  reached: () => false,
  isEnabled: (id) => id !== 'chart.preview',
  binding: (id) => (id === 'view.zoom-in' ? 'Ctrl+=' : ''),
});

test('the palette lists the runnable-looking commands in registry order with binding and state', () => {
  assert.deepEqual(items, [
    { id: 'view.zoom-in', title: 'Zoom In', category: 'View', kb: 'Ctrl+=', disabled: false },
    { id: 'file.new', title: 'New Chart', category: 'File', kb: '', disabled: false },
    { id: 'chart.preview', title: 'Preview view', category: 'Chart', kb: '', disabled: true },
    { id: 'chart.untitled', title: 'chart.untitled', category: '', kb: '', disabled: false },
    { id: 'view.reset', title: 'Reset', category: 'view', kb: '', disabled: false },
  ]);
});

test('filtering matches title or category, case-blind and trimmed, keeping the order', () => {
  const cases: Array<[string, string[]]> = [
    ['', ['view.zoom-in', 'file.new', 'chart.preview', 'chart.untitled', 'view.reset']],
    ['  VIEW ', ['view.zoom-in', 'chart.preview', 'view.reset']],
    ['chart', ['file.new', 'chart.preview', 'chart.untitled']],
    ['zoom-in', []],
    ['nothing like it', []],
  ];
  for (const [filter, ids] of cases)
    assert.deepEqual(
      filterItems(items, filter).map((item) => item.id),
      ids,
      filter,
    );
});
