import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { TrackerAxis } from './panel-seams.ts';
import {
  TRACKER_DEFAULTS,
  clampTracker,
  groupSizeFromText,
  readTrackerSettings,
  stepTracker,
  type TrackerChart,
  type TrackerPosition,
} from './tracker-state.ts';

// Six rows; row 1 is empty, row 3 has 12 stitches, the others 20.
const chart: TrackerChart = { rows: 6, widthOf: (row) => [20, 0, 20, 12, 20, 20][row] ?? 0 };
const at = (row: number, groupPos: number, stitchPos = groupPos): TrackerPosition => ({ row, groupPos, stitchPos });

test('steps move by row, group and stitch, wrap at the row ends and stop at the chart ends', () => {
  // [from, axis, dir, to or null when nothing moves]
  const table: [TrackerPosition, TrackerAxis, number, TrackerPosition | null][] = [
    [at(2, 5, 7), 'row', 1, at(3, 0)],
    [at(5, 3), 'row', 1, null],
    [at(5, 3), 'row', 7, null],
    [at(5, 3), 'row', -1, at(4, 19)],
    [at(0, 3), 'row', -1, null],
    [at(2, 0), 'row', -1, at(1, 0)], // an empty row's last stitch is 0
    [at(0, 0), 'group', 1, at(0, 8)],
    [at(0, 8), 'group', 1, at(0, 16)],
    [at(0, 16), 'group', 1, at(1, 0)], // the group ends at the row's end
    [at(0, 8), 'group', -1, at(0, 7)],
    [at(0, 7), 'group', -1, null], // first group of row 0: previous row, none
    [at(4, 3), 'group', -1, at(3, 11)],
    [at(0, 12, 3), 'stitch', 1, at(0, 4)],
    [at(0, 19), 'stitch', 1, at(1, 0)],
    [at(1, 0), 'stitch', 1, at(2, 0)], // an empty row passes on
    [at(0, 5), 'stitch', -1, at(0, 4)],
    [at(3, 0), 'stitch', -1, at(2, 19)],
    [at(5, 19), 'stitch', 1, null],
    [at(0, 0), 'stitch', -1, null],
  ];
  for (const [from, axis, dir, to] of table) {
    assert.deepEqual(stepTracker(from, 8, axis, dir, chart), to, `${JSON.stringify(from)} ${axis} ${dir}`);
  }
});

test('a changed chart keeps the position on its last row and inside that row', () => {
  assert.deepEqual(clampTracker(at(9, 15, 18), chart), at(5, 15, 18));
  assert.deepEqual(clampTracker(at(9, 15, 18), { rows: 4, widthOf: (r) => (r === 3 ? 12 : 20) }), at(3, 11));
  assert.deepEqual(clampTracker(at(3, 4, 30), { rows: 0, widthOf: () => 0 }), at(0, 0));
  assert.deepEqual(clampTracker(at(2, 4, 7), chart), at(2, 4, 7));
});

test('stored settings read back only as sound values', () => {
  const read = (stored: Record<string, string>) => readTrackerSettings((key) => stored[key] ?? null);
  assert.deepEqual(read({}), TRACKER_DEFAULTS);
  const sound = read({
    'tesk-tracker-enabled': 'true',
    'tesk-tracker-row': '12',
    'tesk-tracker-group-enabled': 'true',
    'tesk-tracker-group-size': '5',
    'tesk-tracker-group-pos': '3',
    'tesk-tracker-stitch-pos': '4',
    'tesk-tracker-auto-camera': 'false',
    'tesk-tracker-row-color': '#AbCdEf',
    'tesk-tracker-stitch-color': '#000000',
  });
  assert.deepEqual(sound, {
    enabled: true,
    row: 12,
    groupEnabled: true,
    groupSize: 5,
    groupPos: 3,
    stitchPos: 4,
    autoCamera: false,
    rowColor: '#AbCdEf',
    stitchColor: '#000000',
  });
  const damaged = read({
    'tesk-tracker-enabled': 'yes',
    'tesk-tracker-row': '-3',
    'tesk-tracker-group-size': '2.5',
    'tesk-tracker-group-pos': 'NaN',
    'tesk-tracker-stitch-pos': '1e3',
    'tesk-tracker-auto-camera': 'no',
    'tesk-tracker-row-color': 'red',
    'tesk-tracker-stitch-color': '#12345',
  });
  assert.deepEqual(damaged, { ...TRACKER_DEFAULTS, autoCamera: true });
  assert.equal(read({ 'tesk-tracker-group-size': '99' }).groupSize, 24);
  assert.equal(read({ 'tesk-tracker-group-size': '0' }).groupSize, 1);
  assert.equal(read({ 'tesk-tracker-row': '99999999999999999999' }).row, 0);
});

test('the group-size field reads an integer, clamps it and ignores other text', () => {
  const table: [string, number | null][] = [
    ['6', 6],
    [' 7.9 ', 7],
    ['0', 1],
    ['40', 24],
    ['-2', 1],
    ['abc', null],
    ['', null],
  ];
  for (const [text, size] of table) assert.equal(groupSizeFromText(text), size, text);
});
