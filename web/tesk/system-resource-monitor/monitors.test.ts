import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TopicBus } from '../system-events/event-bus.ts';
import { profileFor } from '../system-platform-profile/device-class.ts';
import { MEMORY_PRESSURE_CHANGED } from './api.ts';
import { MemoryMonitorImpl, StorageMonitorImpl } from './monitors.ts';
import { formatSize } from './sizes.ts';

const GIB = 1024 ** 3;

function memory(deviceMemoryGb: unknown = 8) {
  let now = 10_000;
  const lines: string[] = [];
  const changes: string[] = [];
  const bus = new TopicBus();
  bus.subscribe(MEMORY_PRESSURE_CHANGED, ({ oldPressure, newPressure }) =>
    changes.push(`${oldPressure}->${newPressure}`),
  );
  const monitor = new MemoryMonitorImpl(
    {
      bus,
      logger: { log: (line) => void lines.push(line), warn: (line) => void lines.push(`warn ${line}`) },
      now: () => now,
    },
    profileFor('desktop'),
    { deviceMemoryGb: () => deviceMemoryGb, usedHeapBytes: () => undefined },
  );
  return { monitor, lines, changes, advance: (ms: number) => (now += ms) };
}

test('a desktop with 8 GB has a 4 GiB budget; the levels rise and fall with the tracked bytes', async () => {
  const { monitor, lines, changes, advance } = memory(8);
  assert.equal(monitor.limitBytes(), 4 * GIB);
  assert.equal(memory(null).monitor.limitBytes(), 2 * GIB, 'unreported device memory counts as 4 GB');
  const levels: string[] = [];
  monitor.onPressure((level) => levels.push(level));
  for (const [gib, level] of [
    [2.2, 'medium'],
    [3.1, 'high'],
    [3.7, 'critical'],
    [0.1, 'low'],
    [2, 'low'],
  ] as const) {
    advance(2000);
    monitor.reportBulkUpdate('history', gib * GIB);
    await monitor.check();
    assert.equal(monitor.getPressureLevel(), level, `${gib} GiB`);
  }
  assert.deepEqual(levels, ['low', 'medium', 'high', 'critical', 'low']);
  assert.deepEqual(changes, ['low->medium', 'medium->high', 'high->critical', 'critical->low']);
  const falling = lines.slice(lines.indexOf('warn Memory pressure changed: critical -> low'));
  assert.deepEqual(
    falling.filter((line) => line.startsWith('warn')),
    ['warn Memory pressure changed: critical -> low'],
    'a falling level logs only the change',
  );
  assert.ok(lines.includes('warn Memory pressure changed: low -> medium'));
  assert.ok(lines.includes('warn   history: 2.2 GB'));
  assert.ok(lines.includes('Memory bulk: history => 2.2 GB (+2.2 GB)'));
});

test('frees never go below zero; small reports are not logged; reports within a second check once', async () => {
  const { monitor, lines, advance } = memory(8);
  let checks = 0;
  const original = monitor.check.bind(monitor);
  monitor.check = () => (checks++, original());
  monitor.reportAllocation('history', 2_000_000, 'Draw');
  advance(200);
  monitor.reportAllocation('history', 500, 'Draw');
  assert.equal(checks, 1);
  monitor.reportFree('history', 9_000_000, 'Draw');
  assert.deepEqual(monitor.getSnapshot().sources, { history: 0 });
  assert.deepEqual(monitor.getSnapshot().allocations, { history: {} });
  assert.deepEqual(lines, ['Memory alloc: history[Draw] +1.9 MB', 'Memory free: history[Draw] -8.6 MB']);
});

test('storage pressure comes from the browser estimate; without a quota it is low', async () => {
  const estimates: Array<{ usage?: number; quota?: number } | undefined> = [{ usage: 95, quota: 100 }, undefined];
  const storage = new StorageMonitorImpl(
    { bus: new TopicBus(), logger: { log: () => undefined, warn: () => undefined }, now: () => 0 },
    async () => estimates.shift(),
  );
  await storage.check();
  assert.equal(storage.getPressureLevel(), 'critical');
  assert.equal(storage.getSnapshot().unattributedBytes, 95);
  await storage.check();
  assert.equal(storage.getPressureLevel(), 'low');
});

test('sizes', () => {
  const cases: Array<[number, string]> = [
    [0, '0.0 B'],
    [1023, '1023.0 B'],
    [1572864, '1.5 MB'],
    [-2048, '-2.0 KB'],
    [5 * 1024 ** 4, '5120.0 GB'],
  ];
  for (const [bytes, text] of cases) assert.equal(formatSize(bytes), text);
});
