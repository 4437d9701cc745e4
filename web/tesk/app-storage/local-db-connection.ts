// Keeps one connection to a browser database for the page: opens it on first use (shared by
// concurrent callers), runs each transaction with a time-out, retries once on a fresh
// connection after the failures a reconnect can cure, and stops for good once another page
// has upgraded or deleted the database. Plain web page only; page thread only.
import type { SettingsTimers } from './app-settings.ts';

export const LOCAL_DB_TIMEOUT_MS = 60000;
export const SUPERSEDED_MESSAGE =
  'Local storage was upgraded or deleted by another tab. Reload this page before saving again.';

export type LocalDbStatus = 'connecting' | 'open' | 'lost' | 'superseded';

export interface LocalDbConnectionState {
  status: LocalDbStatus;
  reconnects: number;
  lastError: string | null;
}

export interface StorageLogger {
  warn(message: string, ...details: unknown[]): void;
  error(message: string, ...details: unknown[]): void;
}

const RETRIED_ERRORS = new Set(['InvalidStateError', 'AbortError', 'UnknownError']);

export function namedError(name: string, message: string): Error {
  const error = new Error(message);
  error.name = name;
  return error;
}

export function errorMessage(error: unknown): string {
  return error instanceof Error || (typeof error === 'object' && error !== null && 'message' in error)
    ? String((error as { message: unknown }).message)
    : String(error);
}

function errorName(error: unknown): string {
  return typeof error === 'object' && error !== null && 'name' in error
    ? String((error as { name: unknown }).name)
    : '';
}

const pageTimers: SettingsTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class LocalDbConnection {
  private everOpened = false;
  private state: LocalDbConnectionState = { status: 'connecting', reconnects: 0, lastError: null };
  private readonly listeners = new Set<() => void>();
  private database: IDBDatabase | null = null;
  private opening: Promise<IDBDatabase> | null = null;
  private superseded: Error | null = null;

  constructor(
    private readonly open: () => Promise<IDBDatabase>,
    private readonly logger: StorageLogger,
    private readonly timeoutMs: number = LOCAL_DB_TIMEOUT_MS,
    private readonly timers: SettingsTimers = pageTimers,
  ) {}

  getState(): LocalDbConnectionState {
    return { ...this.state };
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  handle(): Promise<IDBDatabase> {
    if (this.superseded) return Promise.reject(this.superseded);
    if (this.database) return Promise.resolve(this.database);
    if (this.opening) return this.opening;
    const opening = this.openWithTimeout().finally(() => {
      if (this.opening === opening) this.opening = null;
    });
    this.opening = opening;
    return opening;
  }

  async run<T>(
    store: string,
    mode: IDBTransactionMode,
    body: (objectStore: IDBObjectStore) => IDBRequest<T>,
  ): Promise<T> {
    const database = await this.handle();
    try {
      return await this.runOnce(database, store, mode, body);
    } catch (error) {
      if (!RETRIED_ERRORS.has(errorName(error)) || this.superseded) throw error;
      this.drop(database, `${errorName(error)}: ${errorMessage(error)}`);
      return this.runOnce(await this.handle(), store, mode, body);
    }
  }

  private openWithTimeout(): Promise<IDBDatabase> {
    return new Promise<IDBDatabase>((resolve, reject) => {
      let settled = false;
      const timer = this.timers.setTimeout(() => {
        if (settled) return;
        settled = true;
        const error = namedError('TimeoutError', `opening the local DB did not complete within ${this.timeoutMs} ms`);
        this.openFailed(error);
        reject(error);
      }, this.timeoutMs);
      let opened: Promise<IDBDatabase>;
      try {
        opened = Promise.resolve(this.open());
      } catch (error) {
        opened = Promise.reject(error);
      }
      opened.then(
        (database) => {
          if (settled) {
            database.close(); // opened after the time-out: nobody holds it
            return;
          }
          settled = true;
          this.timers.clearTimeout(timer);
          this.opened(database);
          resolve(database);
        },
        (error) => {
          if (settled) return;
          settled = true;
          this.timers.clearTimeout(timer);
          this.openFailed(error);
          reject(this.superseded ?? error);
        },
      );
    });
  }

  private opened(database: IDBDatabase): void {
    database.onclose = () => this.drop(database, 'closed by the browser');
    database.onversionchange = () => {
      database.close();
      if (this.database === database) this.supersede('another tab opened a newer version or deleted the database');
    };
    this.database = database;
    if (this.everOpened) {
      this.state = { ...this.state, reconnects: this.state.reconnects + 1 };
      this.logger.warn(`reconnected to local DB (reconnect ${this.state.reconnects})`);
    }
    this.everOpened = true;
    this.setState({ status: 'open', lastError: null });
  }

  private openFailed(error: unknown): void {
    if (errorName(error) === 'VersionError') {
      this.supersede(`reopen refused: ${errorMessage(error)}`);
      return;
    }
    this.setState({ status: 'lost', lastError: `open failed: ${errorMessage(error)}` });
  }

  private supersede(reason: string): void {
    const error = new Error(SUPERSEDED_MESSAGE);
    this.superseded = error;
    this.logger.error(`local DB superseded (${reason})`, error);
    const database = this.database;
    this.database = null;
    database?.close();
    this.setState({ status: 'superseded', lastError: SUPERSEDED_MESSAGE });
  }

  private drop(database: IDBDatabase, reason: string): void {
    if (this.database !== database) return;
    this.database = null;
    database.close();
    this.logger.warn(`local DB connection lost (${reason}); reopening on next use`);
    this.setState({ status: 'lost', lastError: reason });
  }

  private runOnce<T>(
    database: IDBDatabase,
    store: string,
    mode: IDBTransactionMode,
    body: (objectStore: IDBObjectStore) => IDBRequest<T>,
  ): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      let transaction: IDBTransaction;
      let request: IDBRequest<T>;
      try {
        transaction = database.transaction(store, mode);
        request = body(transaction.objectStore(store));
      } catch (error) {
        reject(error);
        return;
      }
      let finished = false;
      const finish = (): boolean => {
        if (finished) return false;
        finished = true;
        this.timers.clearTimeout(timer);
        return true;
      };
      const timer = this.timers.setTimeout(() => {
        if (finished) return;
        const error = namedError(
          'TimeoutError',
          `IndexedDB ${mode} on ${store} did not complete within ${this.timeoutMs} ms`,
        );
        try {
          transaction.abort();
        } catch (abortError) {
          // Too late to abort: the transaction is committing, so wait for what it reports.
          this.logger.warn(
            `stalled local DB transaction is already committing, so its outcome is awaited: ${errorMessage(abortError)}`,
          );
          return;
        }
        finished = true;
        this.drop(database, error.message);
        reject(error);
      }, this.timeoutMs);
      transaction.oncomplete = () => {
        if (finish()) resolve(request.result);
      };
      transaction.onerror = (event) => {
        const target = event.target as IDBRequest | null;
        const error = target && 'error' in target ? target.error : null;
        if (finish()) reject(error ?? new Error('IndexedDB error event without a request error'));
      };
      transaction.onabort = () => {
        if (finish()) reject(transaction.error ?? namedError('AbortError', 'IndexedDB transaction aborted'));
      };
    });
  }

  private setState(change: Partial<LocalDbConnectionState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}
