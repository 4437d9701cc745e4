import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { LayoutPane } from './api.ts';
import {
  anchoredPosition,
  clampIntoViewport,
  clampMargin,
  emptyLayoutState,
  nextZ,
  snapDrop,
  validateLayoutState,
} from './layout-math.ts';

const viewport = { width: 800, height: 600 };

test('a drop within 24 px of a rail lands on it and anchors to that side', () => {
  // Boxes are 200 x 100; the rails lie 12 px inside each edge.
  const cases = [
    {
      name: 'right rail, 20 px away',
      x: 800 - 12 - 200 - 20,
      y: 250,
      expect: { x: 588, y: 250, anchors: { sideH: 'right' } },
    },
    { name: 'left rail, 24 px away', x: 36, y: 250, expect: { x: 12, y: 250, anchors: { sideH: 'left' } } },
    { name: 'left rail, 25 px away', x: 37, y: 250, expect: { x: 37, y: 250 } },
    { name: 'past the left rail', x: -5, y: 250, expect: { x: 12, y: 250, anchors: { sideH: 'left' } } },
    {
      name: 'top and bottom',
      x: 300,
      y: 600 - 12 - 100 + 10,
      expect: { x: 300, y: 488, anchors: { sideV: 'bottom' } },
    },
    { name: 'corner', x: 20, y: 20, expect: { x: 12, y: 12, anchors: { sideH: 'left', sideV: 'top' } } },
  ];
  for (const { name, x, y, expect } of cases)
    assert.deepEqual(snapDrop({ x, y, w: 200, h: 100 }, viewport, 12, 24), expect, name);
  // Both rails within reach (a pane nearly as wide as the viewport): equal distances pick left.
  assert.deepEqual(snapDrop({ x: 22, y: 250, w: 756, h: 100 }, viewport, 12, 24), {
    x: 12,
    y: 250,
    anchors: { sideH: 'left' },
  });
  // Wider than the space between the rails: a right snap still keeps the left edge on its rail.
  assert.deepEqual(snapDrop({ x: -110, y: 250, w: 900, h: 100 }, viewport, 12, 24), {
    x: 12,
    y: 250,
    anchors: { sideH: 'right' },
  });
});

test('anchored panes follow their edges as the viewport changes; an unanchored axis stays', () => {
  const box = { x: 588, y: 40, w: 200, h: 100 };
  assert.deepEqual(anchoredPosition(box, { sideH: 'right' }, { width: 700, height: 600 }, 12), { x: 488, y: 40 });
  assert.deepEqual(anchoredPosition(box, { sideH: 'left', sideV: 'bottom' }, viewport, 12), { x: 12, y: 488 });
  assert.deepEqual(anchoredPosition(box, { sideH: 'right' }, { width: 150, height: 600 }, 12), { x: 12, y: 40 });
});

test('clamping keeps a pane the margin away from every edge and refuses one that cannot fit', () => {
  const pane = (x: number, y: number, w = 200, h = 100) => ({ x, y, w, h });
  assert.deepEqual(clampIntoViewport(pane(700, -40), viewport, 12, 'p (x-p)'), { x: 588, y: 12 });
  assert.deepEqual(clampIntoViewport(pane(100, 100), viewport, 12, 'p (x-p)'), { x: 100, y: 100 });
  assert.throws(
    () => clampIntoViewport(pane(0, 0, 900, 100), viewport, 12, 'wide (x-wide)'),
    new Error('[layout] pane too large to fit viewport: wide (x-wide) 900x100 in 800x600'),
  );
  assert.deepEqual(
    [clampMargin(undefined, 12), clampMargin(7.8, 12), clampMargin(-3, 12), clampMargin(Number.NaN, 12)],
    [12, 7, 0, 12],
  );
});

test('stored states are checked before they are used', () => {
  const pane: LayoutPane = { key: 'p', tag: 'x-p', visible: true, x: 1, y: 2, collapsed: false, z: 1 };
  const valid = { ...emptyLayoutState(), panes: [pane] };
  const copy = validateLayoutState(valid);
  assert.deepEqual(copy, valid);
  assert.notEqual(copy.panes[0], pane);
  const cases: Array<[unknown, string]> = [
    [{ ...valid, meta: { version: 2 } }, '[layout] invalid layout state (version)'],
    [{ panes: [], overlays: [] }, '[layout] invalid layout state (version)'],
    [{ ...valid, panes: {} }, '[layout] invalid layout state (arrays)'],
    [{ ...valid, overlays: null }, '[layout] invalid layout state (arrays)'],
    [{ ...valid, panes: [{ ...pane, x: 'left' }] }, '[layout] invalid layout state (pane 0)'],
    [{ ...valid, panes: [pane, { ...pane, attrs: { header: 3 } }] }, '[layout] invalid layout state (pane 1)'],
  ];
  for (const [state, message] of cases) assert.throws(() => validateLayoutState(state), new Error(message));
});

test('the next stacking number is one above the highest visible pane', () => {
  const at = (z: number, visible = true) => ({ key: `k${z}`, tag: 't', visible, x: 0, y: 0, collapsed: false, z });
  assert.equal(nextZ([]), 1);
  assert.equal(nextZ([at(3), at(9, false), at(5)]), 6);
  assert.equal(nextZ([at(4, false)]), 1);
});
