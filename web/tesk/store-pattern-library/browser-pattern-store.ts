// Custom patterns in the page's own database when no shell is there: the database
// "TESK_PATTERN_LIBRARY" (version 1) with the object store "PATTERNS" keyed by id.
import { copyPattern, type StitchPattern } from '../stitch-patterns/api.ts';
import type { PatternStore } from './pattern-library.ts';

const DATABASE = 'TESK_PATTERN_LIBRARY';
const OBJECT_STORE = 'PATTERNS';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(new Error('Pattern library request failed', { cause: req.error }));
  });
}

export class BrowserPatternStore implements PatternStore {
  private db: IDBDatabase | null = null;

  constructor(private readonly factory: IDBFactory) {}

  async getAll(): Promise<StitchPattern[]> {
    const db = await this.open();
    const store = db.transaction(OBJECT_STORE, 'readonly').objectStore(OBJECT_STORE);
    return (await request(store.getAll())) as StitchPattern[];
  }

  put(pattern: StitchPattern): Promise<void> {
    return this.write((store) => store.put(copyPattern(pattern)));
  }

  delete(id: string): Promise<void> {
    return this.write((store) => store.delete(id));
  }

  private async write(change: (store: IDBObjectStore) => IDBRequest): Promise<void> {
    if (this.db === null) throw new Error('Pattern library database is not open');
    const tx = this.db.transaction(OBJECT_STORE, 'readwrite');
    await request(change(tx.objectStore(OBJECT_STORE)));
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = tx.onabort = () => reject(new Error('Pattern library request failed', { cause: tx.error }));
    });
  }

  private open(): Promise<IDBDatabase> {
    if (this.db !== null) return Promise.resolve(this.db);
    return new Promise((resolve, reject) => {
      const req = this.factory.open(DATABASE, 1);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(OBJECT_STORE)) {
          req.result.createObjectStore(OBJECT_STORE, { keyPath: 'id' });
        }
      };
      req.onsuccess = () => {
        this.db = req.result;
        resolve(req.result);
      };
      req.onerror = () => reject(new Error('Failed to open the pattern library database', { cause: req.error }));
    });
  }
}
