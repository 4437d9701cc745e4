import { test } from 'node:test';
import assert from 'node:assert/strict';
import { snapAxis, snapDraggedPane, type DragSnapState, type SnapSide } from './pane-snapping.ts';

const limits = { enter: 24, exit: 32 };

test('an axis snaps within 24 px, holds up to 32 px, and lets go beyond', () => {
  const cases: Array<[SnapSide, number, number, SnapSide, string]> = [
    [null, 20, 500, 'start', 'enters at 20 px'],
    [null, 24, 500, 'start', 'enters at exactly 24 px'],
    [null, 25, 500, null, 'stays free at 25 px'],
    [null, 500, 10, 'end', 'the nearer side wins'],
    [null, 10, 10, 'start', 'the leading side wins a tie'],
    [null, -15, 500, 'start', 'a pane past its rail counts the distance'],
    ['start', 32, 500, 'start', 'held at 32 px'],
    ['start', 33, 500, null, 'released at 33 px'],
    ['start', 40, 20, 'end', 'released onto the opposite rail when that one is within reach'],
    ['end', 20, 40, 'start', 'the same from the trailing side'],
  ];
  for (const [current, start, end, expected, name] of cases)
    assert.equal(snapAxis(current, start, end, limits), expected, name);
});

test('a dragged pane is placed exactly on the rails it holds, following the pointer in between', () => {
  // The viewport element sits at (100, 50) and is 800 x 600; the pane is 200 x 100.
  const frame = { left: 100, top: 50, right: 900, bottom: 650 };
  const pane = (x: number, y: number) => ({ x, y, w: 200, h: 100 });
  let state: DragSnapState = { h: null, v: null };
  const drag = (x: number, y: number) => {
    const result = snapDraggedPane(state, pane(x, y), frame, 12, limits);
    state = result.state;
    return [result.x, result.y];
  };
  // 20 px from the left rail (at 112): on the rail. The top is 300 px from its rail: free.
  assert.deepEqual(drag(132, 300), [112, 300]);
  assert.deepEqual(drag(144, 300), [112, 300], 'still held at 32 px');
  assert.deepEqual(drag(145, 300), [145, 300], 'let go at 33 px');
  // Near the bottom right corner: both sides snap, right edge and bottom edge on their rails.
  assert.deepEqual(drag(680, 530), [688, 538]);
  assert.deepEqual(state, { h: 'end', v: 'end' });
});
