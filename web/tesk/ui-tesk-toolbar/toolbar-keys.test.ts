import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyAction, type KeyPress } from './toolbar-keys.ts';

const el = (localName: string, attrs: string[] = []) =>
  ({
    localName,
    hasAttribute: (name: string) => attrs.includes(name),
    getAttribute: (name: string) => (attrs.includes(name) ? '' : null),
  }) as unknown as EventTarget;
const press = (key: string, extra: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  path: [el('body')],
  ...extra,
});
const idle = { interacting: false, hasSelection: false };

test('keys map to tools and commands in the toolbar order', () => {
  const cases: [KeyPress, typeof idle, unknown][] = [
    [press('B'), idle, { kind: 'tool', tool: 'stitch-pen' }],
    [press('r'), idle, { kind: 'tool', tool: 'repeat-bracket' }],
    [press('b', { altKey: true }), idle, null],
    [press('z', { ctrlKey: true }), idle, { kind: 'command', id: 'tesk.history.undo', preventAlways: true }],
    [
      press('Z', { metaKey: true, shiftKey: true }),
      idle,
      { kind: 'command', id: 'tesk.history.redo', preventAlways: true },
    ],
    [press('a', { ctrlKey: true }), idle, { kind: 'command', id: 'tesk.selection.all', preventAlways: true }],
    [press('Delete'), idle, { kind: 'command', id: 'tesk.selection.clear' }],
    [press('Escape'), idle, { kind: 'command', id: 'tesk.clipboard.clear' }],
    [press('Escape'), { interacting: false, hasSelection: true }, { kind: 'command', id: 'tesk.selection.deselect' }],
    [press('Escape'), { interacting: true, hasSelection: true }, { kind: 'abort' }],
    [press('e'), { interacting: true, hasSelection: false }, null],
    [press(' '), idle, { kind: 'space' }],
  ];
  for (const [p, canvas, expected] of cases) assert.deepEqual(keyAction(p, canvas), expected, p.key);
});

test("keys typed in fields or inside an open dialog are not the toolbar's", () => {
  const foreign = [
    [el('input')],
    [el('select'), el('div'), el('tesk-properties-panel')],
    [el('textarea')],
    [el('div', ['contenteditable']), el('body')],
    [el('tolva-select'), el('body')],
    [el('span'), el('tolva-input'), el('body')],
    [el('button'), el('tolva-modal', ['open']), el('body')],
  ];
  for (const path of foreign) {
    assert.equal(keyAction(press('b', { path }), idle), null);
    assert.equal(keyAction(press('Escape', { path }), { interacting: false, hasSelection: true }), null);
    assert.equal(keyAction(press('Delete', { path }), idle), null);
    assert.equal(keyAction(press('Backspace', { path }), idle), null);
    assert.equal(keyAction(press('z', { path, ctrlKey: true }), idle), null);
  }
  assert.deepEqual(keyAction(press('b', { path: [el('tolva-modal'), el('body')] }), idle), {
    kind: 'tool',
    tool: 'stitch-pen',
  });
});
