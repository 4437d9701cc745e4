// TESK_USER_PREFS@1: the active colour, grid and ruler display, announcement dates and the
// recently used stitches, kept in the application settings.
import { serviceToken } from '../kernel/service-token.ts';
import type { TeskUserPrefsImpl } from './user-prefs.ts';

export { checkUserPref } from './user-prefs.ts';

export type TeskUserPrefs = Pick<
  TeskUserPrefsImpl,
  | 'activeColor'
  | 'majorGridLines'
  | 'majorGridInterval'
  | 'rulers'
  | 'announcementsSeenThrough'
  | 'announcementFirstSeenOn'
  | 'recentStitchIds'
  | 'set'
  | 'recordStitchUse'
  | 'resetRecentStitches'
  | 'subscribe'
>;

export const TESK_USER_PREFS = serviceToken<TeskUserPrefs>('TESK_USER_PREFS@1');
