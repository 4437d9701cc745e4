// What the info tab makes of its inputs: the major grid interval typed, the maker's page. Pure.
import { clampedIntegerFromText } from './tracker-state.ts';

export const GRID_INTERVAL_MIN = 2;
export const GRID_INTERVAL_MAX = 50;

/** "Grid Every" typed: an integer clamped to 2..50, or null for text that is not a number. */
export function gridIntervalFromText(text: string): number | null {
  return clampedIntegerFromText(text, GRID_INTERVAL_MIN, GRID_INTERVAL_MAX);
}

/** The maker's page about this application, or "" when the build has no site address. */
export function mainInfoPageUrl(siteUrl: string): string {
  return siteUrl === '' ? '' : `${siteUrl.replace(/\/+$/, '')}/app/tesk`;
}
