// One-time moves of older page-storage (localStorage) keys into the settings database. The
// marker key records the day of the move; later starts only remove such keys if they
// reappear. A failure leaves the page storage untouched.

export interface LocalStorageMigration {
  marker: string;
  owns(key: string): boolean;
}

export interface PageStorage {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  removeItem(key: string): void;
}

export interface MarkedSettingsBackend {
  writeUnlessMarked(marker: string, value: string, entries: ReadonlyArray<readonly [string, string]>): Promise<boolean>;
  readAll(): Promise<Map<string, string>>;
}

export type MigrationResult = { alreadyDone: true } | { moved: number };

const SHARED_KEYS = new Set([
  'morvale-locale',
  'morvale.telemetry.clientId',
  'morvale.telemetry.enabled',
  'telemetry.enabled',
  'pv.telemetry.enabled',
  'brannoc.telemetry.enabled',
  'cresk.telemetry.enabled',
  'pv.profileOverride',
]);

export const sharedMigration: LocalStorageMigration = {
  marker: 'migrated:shared',
  owns: (key) => SHARED_KEYS.has(key),
};

// The app's own migration, handed to the starter by the entry module.
export const teskMigration: LocalStorageMigration = {
  marker: 'migrated:tesk',
  owns: (key) => key.startsWith('tesk-') && key !== 'tesk-autosave',
};

// The marker's value: the UTC date of the move, year-month-day.
export function migrationDay(now: Date): string {
  return now.toISOString().slice(0, 10);
}

export async function runMigration(
  backend: MarkedSettingsBackend,
  storage: PageStorage,
  migration: LocalStorageMigration,
  today: string,
): Promise<MigrationResult> {
  const entries: Array<[string, string]> = [];
  const length = storage.length;
  for (let index = 0; index < length; index++) {
    const key = storage.key(index);
    if (key === null) throw new Error(`localStorage.key(${index}) is null while length is ${length}`);
    if (!migration.owns(key)) continue;
    const value = storage.getItem(key);
    if (value === null) throw new Error(`localStorage lists ${JSON.stringify(key)} but holds no value for it`);
    entries.push([key, value]);
  }
  const wrote = await backend.writeUnlessMarked(migration.marker, today, entries);
  if (!wrote) {
    for (const [key] of entries) storage.removeItem(key);
    return { alreadyDone: true };
  }
  const settings = await backend.readAll();
  for (const [key, value] of entries) {
    if (settings.get(key) !== value)
      throw new Error(`Moving ${JSON.stringify(key)} into the settings did not read back the same value`);
  }
  if (settings.get(migration.marker) !== today)
    throw new Error(`The migration marker ${migration.marker} did not read back`);
  for (const [key] of entries) storage.removeItem(key);
  return { moved: entries.length };
}
