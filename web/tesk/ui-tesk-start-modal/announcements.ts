// The dated announcements of the start dialog, newest first, and the "NEW" badge: the newest
// entry carries it on the day the user first sees it and the two days after. Dates are ISO
// calendar dates compared as text; the clock is passed in.
import { buildSettings } from '../build-settings.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';

export interface Announcement {
  date: string;
  /** The translation key of the text: "ui_start.announcement.text.<date with underscores>". */
  textKey: string;
  link?: { href: string; labelKey: string };
}

export const BADGE_DAYS = 3;

/** The key of the announcement of that date; its English text is in the start dialog's table. */
export const announcementKey = (date: string) => `ui_start.announcement.text.${date.replaceAll('-', '_')}`;

const TUTORIAL_DATE = '2026-09-05';
const DATES = ['2026-10-03', TUTORIAL_DATE, '2026-08-21', '2026-08-13', '2026-08-07'];

// The tutorial's entry only tells of a video, so without the video's address (a setting of the
// build) it is left out rather than shown pointing nowhere.
export function announcementsTable(videoUrl: string = buildSettings.tutorialVideoUrl ?? ''): readonly Announcement[] {
  return DATES.filter((date) => date !== TUTORIAL_DATE || videoUrl !== '').map((date) => ({
    date,
    textKey: announcementKey(date),
    ...(date === TUTORIAL_DATE ? { link: { href: videoUrl, labelKey: 'ui_start.announcement.tutorial_link' } } : {}),
  }));
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The local calendar date of the instant, as YYYY-MM-DD. */
export function localIsoDate(now: Date): string {
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function newestAnnouncementDate(table: readonly Announcement[]): string {
  if (table.length === 0) throw new Error('No announcements');
  return table.reduce((newest, entry) => (entry.date > newest ? entry.date : newest), table[0]!.date);
}

/** The date `days` calendar days after the given one (counted in UTC, so no zone shifts it). */
export function addIsoDays(date: string, days: number): string {
  return new Date(Date.parse(`${date}T00:00:00Z`) + days * 86_400_000).toISOString().slice(0, 10);
}

export type BadgeState = 'start' | 'open' | 'closed';

export function announcementBadgeState(
  newest: string,
  seenThrough: string,
  firstSeenOn: string,
  today: string,
): BadgeState {
  if (newest > seenThrough) return 'start';
  if (firstSeenOn === '') return 'closed';
  return today < addIsoDays(firstSeenOn, BADGE_DAYS) ? 'open' : 'closed';
}

export type AnnouncementPrefs = Pick<TeskUserPrefs, 'announcementsSeenThrough' | 'announcementFirstSeenOn' | 'set'>;

/** Whether the badge shows now; a newer entry than the user has seen starts its window. */
export function updateAnnouncementBadge(prefs: AnnouncementPrefs, table: readonly Announcement[], now: Date): boolean {
  const today = localIsoDate(now);
  const newest = newestAnnouncementDate(table);
  const state = announcementBadgeState(newest, prefs.announcementsSeenThrough, prefs.announcementFirstSeenOn, today);
  if (state === 'start') {
    prefs.set('announcementsSeenThrough', newest);
    prefs.set('announcementFirstSeenOn', today);
  }
  return state !== 'closed';
}

/** The date as the locale writes it in full, in UTC so the day shown never shifts; French
 *  writes the first of the month "1er". */
export function formatLongDate(date: string, locale: string): string {
  const time = /^\d{4}-\d{2}-\d{2}$/.test(date) ? Date.parse(`${date}T00:00:00Z`) : NaN;
  if (Number.isNaN(time)) throw new Error(`date is unparseable: ${date}`);
  const format = new Intl.DateTimeFormat(locale, { year: 'numeric', month: 'long', day: 'numeric', timeZone: 'UTC' });
  const parts = format.formatToParts(new Date(time));
  const french = locale === 'fr' || locale.startsWith('fr-');
  return parts.map((part) => (french && part.type === 'day' && part.value === '1' ? '1er' : part.value)).join('');
}
