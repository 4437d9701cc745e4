import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ActiveToolState, OpsModeState, ToolModesState, ViewportDimsStore } from './state-services.ts';

test('repeat counts are whole and at least 1, and an unchanged value notifies nobody', () => {
  const modes = new ToolModesState();
  let calls = 0;
  modes.subscribe(() => calls++);
  for (const [input, stored] of [
    [2.7, 2],
    [0, 1],
    [-5, 1],
    [12, 12],
  ] as const) {
    modes.setRepeatX(input);
    assert.equal(modes.repeatX, stored, `setRepeatX(${input})`);
  }
  assert.equal(calls, 3, '0 and -5 both store 1, so the second does not notify');
  modes.setPenMode('insert');
  modes.setPenMode('insert');
  assert.equal(calls, 4);
  assert.deepEqual(
    [new ToolModesState()].map((m) => [m.penMode, m.eraseMode, m.eraseTarget, m.repeatX, m.repeatY]),
    [['replace', 'clear', 'both', 8, 8]],
  );
});

test('the override tool wins while set and every set notifies, changed or not', () => {
  const tools = new ActiveToolState();
  let calls = 0;
  tools.subscribe(() => calls++);
  tools.setOverrideTool('pan');
  assert.equal(tools.getActiveTool(), 'pan');
  tools.setOverrideTool('pan');
  tools.setOverrideTool(null);
  assert.equal(tools.getActiveTool(), 'stitch-pen');
  assert.equal(calls, 3);
});

test('viewport aspect ratio is 1 for a zero height; ops mode notifies on change only', () => {
  const dims = new ViewportDimsStore();
  const changes: string[][] = [];
  dims.subscribe((_state, keys) => changes.push(keys.map(String)));
  dims.setDimensions(300, 0);
  assert.equal(dims.getState().aspectRatio, 1);
  dims.setDimensions(300, 150);
  assert.equal(dims.getState().aspectRatio, 2);
  assert.deepEqual(changes[0], ['width', 'height', 'aspectRatio']);
  const ops = new OpsModeState();
  let calls = 0;
  ops.subscribe(() => calls++);
  ops.setScope('selection');
  ops.setScope('chart');
  ops.setAffect('colors');
  assert.equal(calls, 2);
});
