import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boxArea, boxDifference, mergeBoxes, wrappedPieces, type PixelBox } from './frame-layers.ts';

const box = (x0: number, y0: number, x1: number, y1: number): PixelBox => ({ x0, y0, x1, y1 });
const area = (boxes: PixelBox[]) => boxes.reduce((sum, b) => sum + boxArea(b), 0);
const covers = (boxes: PixelBox[], x: number, y: number) =>
  boxes.some((b) => x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);

test('the difference of two boxes is every pixel in exactly one of them, without overlaps', () => {
  const cases: [PixelBox | null, PixelBox | null][] = [
    [box(0, 0, 10, 10), box(0, 0, 14, 12)], // a marquee growing from its corner
    [box(0, 0, 10, 10), box(4, 4, 6, 6)], // shrunk into the middle
    [box(0, 0, 10, 10), box(20, 20, 30, 30)], // apart
    [box(0, 0, 10, 10), box(0, 0, 10, 10)], // unchanged
    [null, box(2, 2, 5, 5)], // a new selection
  ];
  for (const [a, b] of cases) {
    const diff = boxDifference(a, b);
    let inOne = 0;
    for (let x = 0; x < 32; x++) {
      for (let y = 0; y < 32; y++) {
        const inA = a !== null && covers([a], x, y);
        const inB = b !== null && covers([b], x, y);
        assert.equal(covers(diff, x, y), inA !== inB, `${JSON.stringify([a, b])} at ${x}, ${y}`);
        if (inA !== inB) inOne++;
      }
    }
    assert.equal(area(diff), inOne, 'the pieces do not overlap');
  }
});

test('merged boxes keep every pixel, are cut to the canvas and join neighbours', () => {
  const boxes = [box(-5, 0, 10, 4), box(0, 4, 10, 8), box(50, 50, 60, 70), box(95, 95, 120, 130)];
  const merged = mergeBoxes(boxes, 100, 100);
  for (const [x, y] of [
    [0, 0],
    [9, 7],
    [55, 60],
    [99, 99],
  ])
    assert.ok(covers(merged, x!, y!), `${x}, ${y}`);
  assert.ok(
    merged.every((b) => b.x0 >= 0 && b.y0 >= 0 && b.x1 <= 100 && b.y1 <= 100),
    'cut to the canvas',
  );
  assert.equal(merged.length, 3, 'the two bands of one strip are one box');
  assert.deepEqual(mergeBoxes([box(200, 0, 300, 10)], 100, 100), []);
});

test('a box of the view maps into the wrapped layer pixel for pixel, each view pixel to its own layer pixel', () => {
  const W = 13;
  const H = 9;
  const origins = [
    [0, 0],
    [5, 0],
    [0, 4],
    [12, 8],
    [7, 3],
  ];
  const boxes = [box(0, 0, W, H), box(2, 1, 9, 7), box(0, 5, W, H), box(11, 0, 13, 2), box(6, 6, 7, 7)];
  for (const [ox, oy] of origins) {
    for (const b of boxes) {
      const pieces = wrappedPieces(b, ox!, oy!, W, H);
      const seen = new Set<number>();
      for (const { box: p, dx, dy } of pieces) {
        for (let y = p.y0; y < p.y1; y++) {
          for (let x = p.x0; x < p.x1; x++) {
            const at = `${JSON.stringify({ ox, oy, b })} view ${x}, ${y}`;
            assert.ok(covers([b], x, y), `${at} lies in the box`);
            assert.equal(x + dx, (x + ox!) % W, at);
            assert.equal(y + dy, (y + oy!) % H, at);
            seen.add(y * W + x);
          }
        }
      }
      assert.equal(seen.size, boxArea(b), `${JSON.stringify({ ox, oy, b })}: every pixel once`);
      assert.equal(area(pieces.map((p) => p.box)), boxArea(b));
    }
  }
});
