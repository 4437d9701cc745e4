// TESK_USER_PREFS@1: the per-user choices that outlive every document, each kept as text in
// the application settings under its own key. Read once at start, then held and written
// through. A stored value that fails its check reads as the default (with one warning), so a
// damaged setting never keeps the application from starting; `set` still refuses bad values.
import type { StoreSweep } from '../chart-model/api.ts';

export interface SettingsStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export interface UserPrefValues {
  activeColor: string;
  majorGridLines: boolean;
  majorGridInterval: number;
  rulers: boolean;
  announcementsSeenThrough: string;
  announcementFirstSeenOn: string;
}

export type UserPrefName = keyof UserPrefValues;

export const USER_PREF_KEYS: Readonly<Record<UserPrefName, string>> = {
  activeColor: 'tesk-active-color',
  majorGridLines: 'tesk-major-grid-lines',
  majorGridInterval: 'tesk-major-grid-interval',
  rulers: 'tesk-show-rulers',
  announcementsSeenThrough: 'tesk-announcements-seen-through',
  announcementFirstSeenOn: 'tesk-announcement-first-seen-on',
};

export const RECENT_STITCHES_KEY = 'tesk-recent-stitches';

export const USER_PREF_DEFAULTS: Readonly<UserPrefValues> = Object.freeze({
  activeColor: '#ff845c',
  majorGridLines: false,
  majorGridInterval: 4,
  rulers: false,
  announcementsSeenThrough: '',
  announcementFirstSeenOn: '',
});

export const DEFAULT_RECENT_STITCHES: readonly string[] = Object.freeze([
  'knit',
  'purl',
  'k2tog',
  'ssk',
  'p2tog',
  'ssp',
  'm1l',
  'm1r',
  'yo',
]);

const RECENT_COUNT = 9;
const DATE = /^(\d{4}-\d{2}-\d{2})?$/;

/** Throws with the check's message when value is not a valid value of the preference. */
export function checkUserPref(name: UserPrefName, value: unknown): void {
  const key = USER_PREF_KEYS[name];
  const type = typeof USER_PREF_DEFAULTS[name];
  if (typeof value !== type) throw new Error(`Invalid ${key} value: expected ${type}`);
  if (name === 'majorGridInterval' && !(Number.isInteger(value) && (value as number) >= 2 && (value as number) <= 50)) {
    throw new Error(`Invalid ${key} value: ${String(value)}`);
  }
  if ((name === 'announcementsSeenThrough' || name === 'announcementFirstSeenOn') && !DATE.test(value as string)) {
    throw new Error(`Invalid ${key} value: ${String(value)}`);
  }
}

function parseStored(name: UserPrefName, text: string): unknown {
  const type = typeof USER_PREF_DEFAULTS[name];
  if (type === 'boolean') return text === 'true' ? true : text === 'false' ? false : text;
  if (type === 'number') return text.trim() === '' ? Number.NaN : Number(text);
  return text;
}

function checkRecentStitches(value: unknown): string[] {
  const ok =
    Array.isArray(value) &&
    value.length === RECENT_COUNT &&
    value.every((id) => typeof id === 'string' && id !== 'no-stitch') &&
    new Set(value).size === RECENT_COUNT;
  if (!ok) throw new Error(`Invalid ${RECENT_STITCHES_KEY} value`);
  return [...(value as string[])];
}

export type UserPrefsListener = () => void;

export class TeskUserPrefsImpl implements Readonly<UserPrefValues> {
  private readonly values: UserPrefValues = { ...USER_PREF_DEFAULTS };
  private recent: string[] = [...DEFAULT_RECENT_STITCHES];
  private readonly listeners = new Set<UserPrefsListener>();

  constructor(
    private readonly settings: SettingsStore,
    private readonly sweep: StoreSweep,
    warn: (message: string) => void = (message) => console.warn(message),
  ) {
    for (const name of Object.keys(USER_PREF_KEYS) as UserPrefName[]) {
      const text = settings.get(USER_PREF_KEYS[name]);
      if (text === null) continue;
      const value = parseStored(name, text);
      try {
        checkUserPref(name, value);
        (this.values as unknown as Record<string, unknown>)[name] = value;
      } catch (error) {
        warn(`${(error as Error).message}; using the default`);
      }
    }
    const recentText = settings.get(RECENT_STITCHES_KEY);
    if (recentText !== null) {
      try {
        this.recent = checkRecentStitches(JSON.parse(recentText));
      } catch {
        warn(`Invalid ${RECENT_STITCHES_KEY} value; using the default`);
      }
    }
  }

  get activeColor(): string {
    return this.values.activeColor;
  }
  get majorGridLines(): boolean {
    return this.values.majorGridLines;
  }
  get majorGridInterval(): number {
    return this.values.majorGridInterval;
  }
  get rulers(): boolean {
    return this.values.rulers;
  }
  get announcementsSeenThrough(): string {
    return this.values.announcementsSeenThrough;
  }
  get announcementFirstSeenOn(): string {
    return this.values.announcementFirstSeenOn;
  }
  get recentStitchIds(): readonly string[] {
    return [...this.recent];
  }

  set<N extends UserPrefName>(name: N, value: UserPrefValues[N]): void {
    if (!Object.hasOwn(USER_PREF_KEYS, name)) throw new Error(`Unknown user preference: ${String(name)}`);
    checkUserPref(name, value);
    this.values[name] = value;
    this.settings.set(USER_PREF_KEYS[name], String(value));
    this.notify();
  }

  recordStitchUse(stitchId: string): void {
    if (stitchId === 'no-stitch') throw new Error('Empty cannot enter recent stitches');
    if (this.recent[0] === stitchId) return;
    this.writeRecent([stitchId, ...this.recent.filter((id) => id !== stitchId)].slice(0, RECENT_COUNT));
  }

  resetRecentStitches(): void {
    if (this.recent.every((id, i) => id === DEFAULT_RECENT_STITCHES[i])) return;
    this.writeRecent([...DEFAULT_RECENT_STITCHES]);
  }

  subscribe(listener: UserPrefsListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private writeRecent(list: string[]): void {
    this.recent = list;
    this.settings.set(RECENT_STITCHES_KEY, JSON.stringify(list));
    this.notify();
  }

  private notify(): void {
    this.sweep.notify('user-prefs', this.listeners);
  }
}
