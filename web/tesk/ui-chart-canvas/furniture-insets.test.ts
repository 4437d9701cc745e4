import { test } from 'node:test';
import assert from 'node:assert/strict';
import { overlayInset, toolbarInsets } from './furniture-insets.ts';

const box = (left: number, right: number) => ({ left, right, width: right - left });
const canvas = box(100, 900);

test('the toolbar covers the side its middle lies on, with the gap; a hidden one covers nothing', () => {
  const cases: [string, ReturnType<typeof box>, { left: number; right: number }][] = [
    ['left-to-right', box(100, 160.4), { left: 69, right: 0 }],
    ['right-to-left', box(840, 900), { left: 0, right: 68 }],
    ['hidden', box(120, 120), { left: 0, right: 0 }],
  ];
  for (const [name, bar, insets] of cases) assert.deepEqual(toolbarInsets(bar, canvas), insets, name);
});

test('the tab strip insets the right edge only when it overlaps the canvas from its right half', () => {
  const cases: [string, ReturnType<typeof box>, number][] = [
    ['over the right edge', box(700, 950), 208],
    ['past the canvas', box(900, 1000), 0],
    ['on the left (right-to-left page)', box(50, 300), 0],
    ['hidden', box(800, 800), 0],
  ];
  for (const [name, strip, inset] of cases) assert.equal(overlayInset(strip, canvas), inset, name);
});
