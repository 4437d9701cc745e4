import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  effectiveListPlacement,
  filterOptions,
  groupOptions,
  moveHighlight,
  navigableIndexes,
  popoverPosition,
  selectListPosition,
  type SelectOption,
} from './placement.ts';

const viewport = { width: 800, height: 600 };
const anchor = { left: 300, top: 100, right: 400, bottom: 130 };
const panel = { width: 200, height: 50 };

test('popover placements in both writing directions, kept 8 px inside the window without flipping', () => {
  const cases: [string, boolean, [number, number]][] = [
    ['bottom-start', false, [300, 134]],
    ['bottom-start', true, [200, 134]],
    ['bottom-end', false, [200, 134]],
    ['bottom-end', true, [300, 134]],
    ['top-start', false, [300, 46]],
    ['top-end', true, [300, 46]],
    ['right-start', false, [404, 100]],
    ['right-start', true, [96, 100]],
    ['right-end', false, [404, 80]],
    ['left-start', false, [96, 100]],
    ['left-start', true, [404, 100]],
    ['sideways', false, [300, 134]],
  ];
  for (const [placement, rtl, [x, y]] of cases) {
    assert.deepEqual(popoverPosition(anchor, panel, placement, 4, rtl, viewport), { x, y }, `${placement} rtl=${rtl}`);
  }
  const corner = { left: 700, top: 570, right: 780, bottom: 590 };
  assert.deepEqual(popoverPosition(corner, panel, 'bottom-start', 4, false, viewport), { x: 592, y: 542 });
  const top = { left: 2, top: 10, right: 40, bottom: 30 };
  assert.deepEqual(
    popoverPosition(top, panel, 'top-start', 4, false, viewport),
    { x: 8, y: 8 },
    'stays above, clamped',
  );
});

test('the select list opens on the other side only when it does not fit and the other side has more room', () => {
  // Room below: 600 - 8 - 500 - 4 = 88; room above: 480 - 4 - 8 = 468.
  const low = { top: 480, bottom: 500 };
  assert.equal(effectiveListPlacement('bottom', low, 200, 4, 600), 'top');
  assert.equal(effectiveListPlacement('bottom', low, 80, 4, 600), 'bottom');
  const middle = { top: 320, bottom: 340 };
  assert.equal(effectiveListPlacement('bottom', middle, 700, 4, 600), 'top', 'neither fits: the side with more room');
  assert.equal(effectiveListPlacement('top', { top: 50, bottom: 70 }, 200, 4, 600), 'bottom');
  assert.equal(effectiveListPlacement('top', { top: 50, bottom: 70 }, 30, 4, 600), 'top');

  const trigger = { left: 700, top: 100, right: 900, bottom: 130 };
  assert.deepEqual(selectListPosition(trigger, 120, 'bottom', 4, viewport), { x: 592, y: 134 });
  assert.deepEqual(selectListPosition({ ...trigger, left: 0, right: 200 }, 120, 'top', 4, viewport), { x: 8, y: 8 });
});

test('search, navigation over disabled options and grouping', () => {
  const options: SelectOption[] = [
    { value: 'r', label: 'Red', group: 'Warm' },
    { value: 'g', label: 'Green', group: 'Cool' },
    { value: 'b', label: 'Blue', group: 'Cool', disabled: true },
    { value: 'o', label: 'Orange', group: 'Warm' },
  ];
  const found = filterOptions(options, 'RE', true);
  assert.deepEqual(found, [0, 1]);
  assert.deepEqual(filterOptions(options, 'RE', false), [0, 1, 2, 3]);
  const navigable = navigableIndexes(options, [0, 1, 2, 3]);
  assert.deepEqual(navigable, [0, 1, 3]);
  assert.deepEqual(
    [
      moveHighlight(-1, navigable, 1),
      moveHighlight(-1, navigable, -1),
      moveHighlight(1, navigable, 1),
      moveHighlight(3, navigable, 1),
      moveHighlight(0, navigable, -1),
    ],
    [0, 3, 3, 3, 0],
  );
  assert.equal(moveHighlight(-1, navigableIndexes(options, [2]), 1), -1, 'only disabled options: no highlight');
  assert.deepEqual(groupOptions(options, [0, 1, 2, 3]), [
    { name: 'Warm', members: [0, 3] },
    { name: 'Cool', members: [1, 2] },
  ]);
});
