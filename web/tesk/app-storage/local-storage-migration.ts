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

/** The entries one migration moves, and its marker with the day of the move. */
export interface MarkedMove {
  marker: string;
  value: string;
  entries: ReadonlyArray<readonly [string, string]>;
}

export interface MovedSettings {
  /** For each move, whether it was written (its marker was not stored yet). */
  wrote: boolean[];
  /** Every setting after the moves. */
  settings: Map<string, string>;
}

export interface MarkedSettingsBackend {
  writeUnlessMarked(marker: string, value: string, entries: ReadonlyArray<readonly [string, string]>): Promise<boolean>;
  readAll(): Promise<Map<string, string>>;
  /** Every move and the read of all settings in one database operation, where the store can. */
  moveAndReadAll?(moves: readonly MarkedMove[]): Promise<MovedSettings>;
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

/** Moves each migration's keys unless its marker is stored, and reads every setting after the
 *  moves: in one database operation where the backend offers it (the start waits for this). */
export async function runMigrations(
  backend: MarkedSettingsBackend,
  storage: PageStorage,
  migrations: readonly LocalStorageMigration[],
  today: string,
): Promise<{ results: MigrationResult[]; settings: Map<string, string> }> {
  const moves = migrations.map((migration) => ({
    marker: migration.marker,
    value: today,
    entries: ownedEntries(storage, migration),
  }));
  const { wrote, settings } = backend.moveAndReadAll
    ? await backend.moveAndReadAll(moves)
    : await moveOneByOne(backend, moves);
  const results = moves.map((move, index): MigrationResult => {
    if (!wrote[index]) {
      for (const [key] of move.entries) storage.removeItem(key);
      return { alreadyDone: true };
    }
    for (const [key, value] of move.entries) {
      if (settings.get(key) !== value)
        throw new Error(`Moving ${JSON.stringify(key)} into the settings did not read back the same value`);
    }
    if (settings.get(move.marker) !== today) throw new Error(`The migration marker ${move.marker} did not read back`);
    for (const [key] of move.entries) storage.removeItem(key);
    return { moved: move.entries.length };
  });
  return { results, settings };
}

export async function runMigration(
  backend: MarkedSettingsBackend,
  storage: PageStorage,
  migration: LocalStorageMigration,
  today: string,
): Promise<MigrationResult> {
  return (await runMigrations(backend, storage, [migration], today)).results[0]!;
}

function ownedEntries(storage: PageStorage, migration: LocalStorageMigration): Array<[string, string]> {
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
  return entries;
}

async function moveOneByOne(backend: MarkedSettingsBackend, moves: readonly MarkedMove[]): Promise<MovedSettings> {
  const wrote: boolean[] = [];
  for (const move of moves) wrote.push(await backend.writeUnlessMarked(move.marker, move.value, move.entries));
  return { wrote, settings: await backend.readAll() };
}
