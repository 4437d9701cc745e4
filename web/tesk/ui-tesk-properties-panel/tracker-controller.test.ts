import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl } from '../chart-model/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import type { TrackerDetail } from '../system-events/api.ts';
import { TrackerController } from './tracker-controller.ts';

// A chart of `rows` rows of `width` knits; row 0 carries a repeat span of 4 stitches times 3.
function chartWithRepeat(rows: number, width: number): TeskChartStateImpl {
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: width, numRows: 1 });
  chart.resizeRows(rows);
  const yarn = chart.yarns[0]!.id;
  for (let r = 1; r < rows; r++) for (let c = 0; c < width; c++) chart.setStitch(c, r, 'knit', yarn);
  chart.restoreRepeatGroups([{ id: 'g', rows: { 0: { startCol: 2, endCol: 6 } }, repeatCount: 3 }]);
  return chart;
}

function rig(stored: Record<string, string> = {}) {
  const chart = chartWithRepeat(4, 12);
  const registry = { tryConsume: () => chart } as unknown as ServiceRegistry;
  const events: [string, TrackerDetail][] = [];
  const frames: (() => void)[] = [];
  const target = new EventTarget() as EventTarget & Record<string, unknown>;
  for (const name of ['tesk-tracker-changed', 'tesk-tracker-navigated']) {
    target.addEventListener(name, (e) => events.push([name, (e as CustomEvent<TrackerDetail>).detail]));
  }
  target.requestAnimationFrame = (callback: () => void) => frames.push(callback);
  target.cancelAnimationFrame = () => {};
  const settings = new Map(Object.entries(stored));
  let renders = 0;
  const tracker = new TrackerController(
    registry,
    () => renders++,
    { get: (key) => settings.get(key) ?? null, set: (key, value) => settings.set(key, value) },
    target as unknown as Window,
  );
  return { chart, tracker, events, frames, settings, renders: () => renders };
}

test('steps store the position and announce it; a step past the end announces nothing', () => {
  const { tracker, events, settings } = rig({ 'tesk-tracker-enabled': 'true', 'tesk-tracker-row': '1' });
  tracker.tabChanged(true);
  events.length = 0;
  tracker.trackerStep('row', -1);
  // Row 0 is 12 stitches with a 4-stitch span written out three times: 20 stitches.
  assert.deepEqual(
    events.map(([name, d]) => [name, d.enabled, d.currentRow, d.groupPos, d.stitchPos]),
    [['tesk-tracker-navigated', true, 0, 19, 19]],
  );
  assert.equal(settings.get('tesk-tracker-row'), '0');
  assert.equal(settings.get('tesk-tracker-stitch-pos'), '19');
  tracker.trackerStep('row', -1);
  assert.equal(events.length, 1);
  tracker.trackerReset();
  assert.deepEqual(events.at(-1)?.[0], 'tesk-tracker-changed');
  assert.deepEqual([settings.get('tesk-tracker-row'), settings.get('tesk-tracker-group-pos')], ['0', '0']);
});

test('the events say enabled only while the tracker tab is shown, and the first frame announces it', () => {
  const { tracker, events, frames } = rig({ 'tesk-tracker-enabled': 'true' });
  tracker.connect();
  tracker.tabChanged(true);
  tracker.tabChanged(false);
  frames.shift()?.();
  assert.deepEqual(
    events.map(([name, d]) => [name, d.enabled]),
    [
      ['tesk-tracker-changed', true],
      ['tesk-tracker-changed', false],
      ['tesk-tracker-changed', false],
    ],
  );
  tracker.disconnect();
  // A panel that opens on the tracker tab shows the tracker from its first frame.
  const reopened = rig({ 'tesk-tracker-enabled': 'true', 'tesk-panel-tab': 'tracker' });
  reopened.tracker.connect();
  reopened.frames.shift()?.();
  assert.deepEqual(
    reopened.events.map(([name, d]) => [name, d.enabled]),
    [['tesk-tracker-changed', true]],
  );
});

test('a chart change clamps the stored position and announces it when enabled', () => {
  const { chart, tracker, events, settings } = rig({
    'tesk-tracker-enabled': 'true',
    'tesk-tracker-row': '3',
    'tesk-tracker-stitch-pos': '11',
  });
  chart.resize({ castOnWidth: 12, numRows: 2 });
  chart.restoreRepeatGroups([]);
  tracker.clampToChart();
  assert.equal(settings.get('tesk-tracker-row'), '1');
  assert.equal(events.at(-1)?.[1].currentRow, 1);
  // The repeat analysis follows the chart: row 0 is 12 wide again.
  tracker.trackerStep('row', -1);
  assert.equal(events.at(-1)?.[1].stitchPos, 11);
});

test('settings changes are stored, group sizes clamped and bad text or colours ignored', () => {
  const { tracker, settings, events } = rig();
  tracker.setGroupSizeText('30');
  tracker.setGroupSizeText('many');
  tracker.setColor('rowColor', 'javascript:alert(1)');
  tracker.setColor('stitchColor', '#112233');
  tracker.setGroupsEnabled(true);
  tracker.setAutoCamera(false);
  assert.equal(settings.get('tesk-tracker-group-size'), '24');
  assert.equal(settings.has('tesk-tracker-row-color'), false);
  assert.equal(settings.get('tesk-tracker-stitch-color'), '#112233');
  assert.deepEqual(
    [settings.get('tesk-tracker-group-enabled'), settings.get('tesk-tracker-auto-camera')],
    ['true', 'false'],
  );
  const last = events.at(-1)![1];
  assert.deepEqual(
    [last.groupSize, last.stitchColor, last.rowColor, last.autoCamera],
    [24, '#112233', '#4caf50', false],
  );
});
