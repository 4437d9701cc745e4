import { test } from 'node:test';
import assert from 'node:assert/strict';
import { latticeCells } from './pen.ts';
import { TouchGestureArbiter, type ArbiterTarget, type PointerSample } from './touch-arbiter.ts';

test('the lattice repeats from the remainders of the cell, inside the chart', () => {
  const cells = latticeCells(3, 9, 8, 8, 20, 17);
  assert.deepEqual(
    cells.map((c) => `${c.col},${c.row}`),
    ['3,1', '11,1', '19,1', '3,9', '11,9', '19,9'],
  );
  assert.deepEqual(latticeCells(-5, 0, 4, 100, 8, 1), [
    { col: 3, row: 0 },
    { col: 7, row: 0 },
  ]);
});

function arbiter() {
  const log: string[] = [];
  let busy = false;
  const target: ArbiterTarget<PointerSample> = {
    toolDown: (e) => {
      busy = true;
      log.push(`down ${e.pointerId}`);
    },
    toolMove: (e) => log.push(`move ${e.pointerId}`),
    toolUp: (e) => {
      busy = false;
      log.push(`up ${e.pointerId}`);
    },
    toolCancel: (e) => log.push(`cancel ${e.pointerId}`),
    isBusy: () => busy,
    abortInteraction: () => {
      busy = false;
      log.push('abort');
    },
    localPoint: (e) => ({ x: e.clientX, y: e.clientY }),
    pinchStart: () => log.push('pinch'),
    pinchUpdate: (u) => log.push(`zoom ${u.scale?.toFixed(2)} ${u.dx},${u.dy}`),
    pinchEnd: () => log.push('pinch end'),
  };
  const touch = (pointerId: number, clientX: number, clientY = 0): PointerSample => ({
    pointerId,
    pointerType: 'touch',
    isPrimary: pointerId === 1,
    clientX,
    clientY,
  });
  return { log, touch, arb: new TouchGestureArbiter(target, () => 0) };
}

test('a finger is held until it passes the slop; a short lift is a tap', () => {
  const { log, touch, arb } = arbiter();
  arb.down(touch(1, 0));
  arb.move(touch(1, 5));
  arb.up(touch(1, 5));
  assert.deepEqual(log.splice(0), ['down 1', 'up 1']);
  arb.down(touch(1, 0));
  arb.move(touch(1, 9));
  arb.move(touch(1, 12));
  arb.up(touch(1, 12));
  assert.deepEqual(log, ['down 1', 'move 1', 'move 1', 'up 1']);
});

test('a second finger aborts the stroke and pinches until one finger is left', () => {
  const { log, touch, arb } = arbiter();
  arb.down(touch(1, 0));
  arb.move(touch(1, 20));
  arb.down(touch(2, 120));
  arb.move(touch(2, 220));
  arb.up(touch(2, 220));
  arb.move(touch(1, 40));
  arb.up(touch(1, 40));
  assert.deepEqual(log, ['down 1', 'move 1', 'abort', 'pinch', 'zoom 2.00 50,0', 'pinch end']);
});
