import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StoreSweep } from '../chart-model/api.ts';
import { TeskUserPrefsImpl } from './user-prefs.ts';

function prefs(stored: Record<string, string> = {}) {
  const settings = new Map(Object.entries(stored));
  const writes: [string, string][] = [];
  const warnings: string[] = [];
  const store = {
    get: (key: string) => settings.get(key) ?? null,
    set: (key: string, value: string) => {
      writes.push([key, value]);
      settings.set(key, value);
    },
  };
  const service = new TeskUserPrefsImpl(store, new StoreSweep(), (m) => warnings.push(m));
  let notified = 0;
  service.subscribe(() => notified++);
  return { service, writes, warnings, notified: () => notified };
}

const DEFAULT_RECENT = ['knit', 'purl', 'k2tog', 'ssk', 'p2tog', 'ssp', 'm1l', 'm1r', 'yo'];

test('stored values are read by type; values failing their check read as the default with a warning', () => {
  const good = prefs({
    'tesk-active-color': '#123456',
    'tesk-major-grid-lines': 'true',
    'tesk-major-grid-interval': '10',
    'tesk-announcements-seen-through': '2026-01-31',
    'tesk-recent-stitches': JSON.stringify(['yo', ...DEFAULT_RECENT.slice(0, 8)]),
  });
  assert.deepEqual(
    [good.service.activeColor, good.service.majorGridLines, good.service.majorGridInterval, good.service.rulers],
    ['#123456', true, 10, false],
  );
  assert.equal(good.service.announcementsSeenThrough, '2026-01-31');
  assert.equal(good.service.recentStitchIds[0], 'yo');
  assert.deepEqual(good.warnings, []);
  const bad: [string, string, keyof TeskUserPrefsImpl, unknown][] = [
    ['tesk-major-grid-lines', 'yes', 'majorGridLines', false],
    ['tesk-show-rulers', 'TRUE', 'rulers', false],
    ['tesk-major-grid-interval', '51', 'majorGridInterval', 4],
    ['tesk-major-grid-interval', '2.5', 'majorGridInterval', 4],
    ['tesk-major-grid-interval', '', 'majorGridInterval', 4],
    ['tesk-announcement-first-seen-on', '2026-1-05', 'announcementFirstSeenOn', ''],
    ['tesk-recent-stitches', '["knit"]', 'recentStitchIds', DEFAULT_RECENT],
    [
      'tesk-recent-stitches',
      JSON.stringify([...DEFAULT_RECENT.slice(0, 8), 'knit']),
      'recentStitchIds',
      DEFAULT_RECENT,
    ],
    [
      'tesk-recent-stitches',
      JSON.stringify([...DEFAULT_RECENT.slice(0, 8), 'no-stitch']),
      'recentStitchIds',
      DEFAULT_RECENT,
    ],
    ['tesk-recent-stitches', 'not json', 'recentStitchIds', DEFAULT_RECENT],
  ];
  for (const [key, text, name, expected] of bad) {
    const { service, warnings } = prefs({ [key]: text });
    assert.deepEqual(service[name], expected, `${key}=${text}`);
    assert.equal(warnings.length, 1, `${key}=${text}`);
    assert.match(warnings[0]!, new RegExp(`Invalid ${key} value`));
  }
});

test('set checks type and range, writes text and notifies', () => {
  const { service, writes, notified } = prefs();
  const refused: [Parameters<typeof service.set>[0], unknown, string][] = [
    ['majorGridInterval', 51, 'Invalid tesk-major-grid-interval value: 51'],
    ['majorGridInterval', 2.5, 'Invalid tesk-major-grid-interval value: 2.5'],
    ['rulers', 'true', 'Invalid tesk-show-rulers value: expected boolean'],
    ['announcementsSeenThrough', '2026-1-05', 'Invalid tesk-announcements-seen-through value: 2026-1-05'],
    ['activeColor', 7, 'Invalid tesk-active-color value: expected string'],
  ];
  for (const [name, value, message] of refused) assert.throws(() => service.set(name, value as never), { message });
  assert.deepEqual(writes, []);
  service.set('majorGridInterval', 50);
  service.set('rulers', true);
  service.set('rulers', true);
  assert.deepEqual(writes, [
    ['tesk-major-grid-interval', '50'],
    ['tesk-show-rulers', 'true'],
    ['tesk-show-rulers', 'true'],
  ]);
  assert.equal(notified(), 3);
});

test('recent stitches: most recent first, nine kept, unchanged lists write nothing', () => {
  const { service, writes, notified } = prefs();
  assert.deepEqual(service.recentStitchIds, DEFAULT_RECENT);
  service.recordStitchUse('ssk');
  assert.deepEqual(service.recentStitchIds, ['ssk', 'knit', 'purl', 'k2tog', 'p2tog', 'ssp', 'm1l', 'm1r', 'yo']);
  service.recordStitchUse('ssk');
  service.recordStitchUse('brk');
  assert.deepEqual(service.recentStitchIds, ['brk', 'ssk', 'knit', 'purl', 'k2tog', 'p2tog', 'ssp', 'm1l', 'm1r']);
  assert.throws(() => service.recordStitchUse('no-stitch'), { message: 'Empty cannot enter recent stitches' });
  assert.equal(writes.length, 2);
  service.resetRecentStitches();
  service.resetRecentStitches();
  assert.deepEqual(service.recentStitchIds, DEFAULT_RECENT);
  assert.deepEqual(writes.at(-1), ['tesk-recent-stitches', JSON.stringify(DEFAULT_RECENT)]);
  assert.equal(writes.length, 3);
  assert.equal(notified(), 3);
});
