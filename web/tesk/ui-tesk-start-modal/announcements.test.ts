import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addIsoDays,
  announcementBadgeState,
  announcementsTable,
  formatLongDate,
  newestAnnouncementDate,
  updateAnnouncementBadge,
  type AnnouncementPrefs,
} from './announcements.ts';
import { translations } from './translations.ts';

function prefs(seenThrough = '', firstSeenOn = '') {
  const writes: string[] = [];
  const state = {
    announcementsSeenThrough: seenThrough,
    announcementFirstSeenOn: firstSeenOn,
    set(name: 'announcementsSeenThrough' | 'announcementFirstSeenOn', value: string) {
      writes.push(`${name}=${value}`);
      state[name] = value;
    },
  };
  return { state: state as unknown as AnnouncementPrefs & typeof state, writes };
}

// A local noon, so the local calendar date is the one written whatever the zone.
const day = (date: string) => new Date(`${date}T12:00:00`);

test('the badge opens on first sight, shows that day and the two after, then stays closed without writes', () => {
  const table = announcementsTable('');
  const { state, writes } = prefs();
  assert.equal(updateAnnouncementBadge(state, table, day('2026-10-05')), true);
  assert.deepEqual(writes, ['announcementsSeenThrough=2026-10-03', 'announcementFirstSeenOn=2026-10-05']);
  for (const [date, shown] of [
    ['2026-10-05', true],
    ['2026-10-06', true],
    ['2026-10-07', true],
    ['2026-10-08', false],
    ['2027-01-01', false],
  ] as const)
    assert.equal(updateAnnouncementBadge(state, table, day(date)), shown, date);
  assert.equal(writes.length, 2, 'no later sighting writes');
});

test('a newer entry than the one seen opens the badge again; one seen long ago keeps it closed', () => {
  const table = [{ date: '2027-02-01', textKey: 'ui_start.announcement.text.2027_02_01' }, ...announcementsTable('')];
  const { state, writes } = prefs('2026-10-03', '2026-10-05');
  assert.equal(updateAnnouncementBadge(state, table, day('2027-02-03')), true);
  assert.deepEqual(writes, ['announcementsSeenThrough=2027-02-01', 'announcementFirstSeenOn=2027-02-03']);
  const later = prefs('2030-01-01', '2026-01-01');
  assert.equal(updateAnnouncementBadge(later.state, table, day('2027-02-03')), false);
  assert.deepEqual(later.writes, []);
  assert.equal(announcementBadgeState('2026-10-03', '2026-10-03', '', '2026-10-04'), 'closed');
});

test('dates: the newest by text, days added across month and year ends, and an empty table refused', () => {
  assert.equal(newestAnnouncementDate(announcementsTable('')), '2026-10-03');
  assert.throws(() => newestAnnouncementDate([]), { message: 'No announcements' });
  assert.equal(addIsoDays('2026-12-30', 3), '2027-01-02');
  assert.equal(addIsoDays('2028-02-28', 1), '2028-02-29');
});

test('long dates are written in the locale, in UTC, with the French first of the month as 1er', () => {
  const cases: Array<[string, string, string]> = [
    ['2026-10-03', 'en', 'October 3, 2026'],
    ['2026-09-01', 'fr', '1er septembre 2026'],
    ['2026-09-05', 'fr', '5 septembre 2026'],
    ['2026-08-07', 'de', '7. August 2026'],
  ];
  for (const [date, locale, written] of cases) assert.equal(formatLongDate(date, locale), written, `${date} ${locale}`);
  assert.throws(() => formatLongDate('2026-13-45', 'en'), { message: 'date is unparseable: 2026-13-45' });
  assert.throws(() => formatLongDate('soon', 'en'), { message: 'date is unparseable: soon' });
});

test('the tutorial entry shows, with its link, only when the build names a video address', () => {
  const dates = (table: readonly { date: string }[]) => table.map((entry) => entry.date);
  assert.deepEqual(dates(announcementsTable('')), ['2026-10-03', '2026-08-21', '2026-08-13', '2026-08-07']);
  assert.ok(
    announcementsTable('').every((entry) => entry.link === undefined),
    'no entry keeps a link',
  );
  const withVideo = announcementsTable('https://video.example/quick-start');
  assert.deepEqual(dates(withVideo), ['2026-10-03', '2026-09-05', '2026-08-21', '2026-08-13', '2026-08-07']);
  assert.equal(withVideo[1]!.link?.href, 'https://video.example/quick-start');
});

test("every announcement and its link read from the start dialog's English table", () => {
  const english = translations.en!;
  for (const entry of announcementsTable('https://video.example/quick-start')) {
    assert.ok(english[entry.textKey], `${entry.date} has an English text`);
    if (entry.link) assert.ok(english[entry.link.labelKey], `${entry.date} has a link label`);
  }
});
