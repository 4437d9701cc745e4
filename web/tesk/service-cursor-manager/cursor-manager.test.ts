import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { Modifiers } from '../system-input-manager/api.ts';
import type { CursorSpec } from './api.ts';
import { CursorManagerImpl } from './cursor-manager.ts';

function setup() {
  const written: string[] = [];
  const state = { tool: 'stitch-pen' };
  const modifiers: Modifiers = { shift: false, alt: false, ctrl: false, meta: false, space: false };
  const manager = new CursorManagerImpl({
    setCursor: (cursor) => written.push(cursor),
    activeTool: () => state.tool,
    modifiers: () => ({ ...modifiers }),
  });
  return { manager, written, state, modifiers };
}

test('cursor descriptions resolve to CSS cursor texts; bad ones are refused with their errors', () => {
  const { manager } = setup();
  manager.registerAsset('rotation', { url: 'r.svg', x: 8, y: 8 });
  const cases: Array<[CursorSpec, string]> = [
    ['crosshair', 'crosshair'],
    [{ asset: 'rotation' }, 'url(r.svg) 8 8, default'],
    [{ asset: 'rotation', fallback: 'move' }, 'url(r.svg) 8 8, move'],
    [{ url: 'p.png', x: 0, y: 3 }, 'url(p.png) 0 3, default'],
  ];
  for (const [spec, text] of cases) assert.equal(manager.resolve(spec), text);
  const refused: Array<[() => unknown, string]> = [
    [() => manager.resolve({ asset: 'nope' }), 'cursor-manager: unknown asset nope'],
    [() => manager.resolve({ url: 'p.png', x: Number.NaN, y: 0 }), 'cursor-manager: invalid inline cursor spec'],
    [() => manager.set('', 'move'), 'cursor-manager: sourceId required'],
    [() => manager.registerPolicy('pen', 'grab' as never), 'cursor-manager: invalid policy registration'],
    [
      () => manager.registerAsset('x', { url: 'x.png', x: '1' as never, y: 0 }),
      'cursor-manager: invalid asset registration',
    ],
  ];
  for (const [call, message] of refused) assert.throws(call, { message });
});

test('the newest source wins; clearing it shows the older one; the same cursor is written once', () => {
  const { manager, written } = setup();
  manager.set('hover', 'pointer');
  manager.set('drag', 'grabbing');
  manager.set('drag', 'grabbing');
  manager.clear('drag');
  const claim = manager.claim('resize', 'ew-resize');
  claim.release();
  claim.release();
  manager.clear('hover');
  assert.deepEqual(written, ['pointer', 'grabbing', 'pointer', 'ew-resize', 'pointer', 'default']);
});

test('switching tools empties the stack; a policy follows the held keys', () => {
  const { manager, written, state, modifiers } = setup();
  manager.update();
  manager.set('hover', 'pointer');
  state.tool = 'pan';
  manager.update();
  assert.deepEqual(written, ['default', 'pointer', 'default'], 'the pushed cursor is gone with the tool');

  manager.registerPolicy('pan', ({ modifiers: held }) => (held.space ? 'grabbing' : 'grab'));
  modifiers.space = true;
  manager.update();
  modifiers.space = false;
  manager.update();
  manager.update();
  assert.deepEqual(written.slice(3), ['grab', 'grabbing', 'grab']);

  // A source that hears of the next switch first keeps the cursor it pushes for the new tool.
  state.tool = 'erase';
  manager.set('hover', 'cell');
  manager.update();
  assert.equal(written.at(-1), 'cell');
});

test('disabling, or a forced update, leaves the default cursor until the next update', () => {
  const { manager, written } = setup();
  manager.set('hover', 'pointer');
  manager.setEnabled(false);
  manager.set('drag', 'move');
  manager.setEnabled(true);
  assert.deepEqual(written, ['pointer', 'default']);
  manager.update();
  assert.deepEqual(written, ['pointer', 'default', 'move']);
});
