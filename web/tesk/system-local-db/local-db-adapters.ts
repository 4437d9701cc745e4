// The two adapters of the local database: the desktop shell's binary store (values framed by the
// kind byte 66) and the page's IndexedDB database BUFFER_STORAGE (version 15, one object store
// per store name, the buffer itself as the value). Page thread only.
import { LocalDbConnection, type NativeBlobStore, type StorageLogger } from '../app-storage/api.ts';
import type { LocalDbConnectionState, LocalDbService } from './api.ts';

const BINARY_KIND = 66;
export const WEB_DB_NAME = 'BUFFER_STORAGE';
export const WEB_DB_VERSION = 15;

const OPEN_STATE: LocalDbConnectionState = Object.freeze({ status: 'open', reconnects: 0, lastError: null });

export class NativeLocalDb implements LocalDbService {
  constructor(private readonly store: Pick<NativeBlobStore, 'get' | 'put'>) {}

  async initialize_dbs(): Promise<void> {}

  async db_buffer_get(store: string, key: string): Promise<ArrayBuffer | undefined> {
    const bytes = await this.store.get(store, key);
    if (bytes === null) return undefined;
    if (bytes[0] !== BINARY_KIND) throw new Error(`${store}/${key} does not hold binary data`);
    return bytes.slice(1).buffer as ArrayBuffer;
  }

  async db_buffer_set(store: string, key: string, buffer: ArrayBuffer): Promise<void> {
    if (!(buffer instanceof ArrayBuffer)) throw new Error(`db_buffer_set(${store}, ${key}) takes an ArrayBuffer`);
    const framed = new Uint8Array(buffer.byteLength + 1);
    framed[0] = BINARY_KIND;
    framed.set(new Uint8Array(buffer), 1);
    await this.store.put(store, key, framed);
  }

  getConnectionState(): LocalDbConnectionState {
    return { ...OPEN_STATE };
  }

  subscribeConnection(): () => void {
    return () => {};
  }
}

export function openBufferStorage(
  stores: readonly string[],
  logger: StorageLogger,
  factory: IDBFactory = indexedDB,
): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(WEB_DB_NAME, WEB_DB_VERSION);
    request.onupgradeneeded = () => {
      const database = request.result;
      for (const store of stores) if (!database.objectStoreNames.contains(store)) database.createObjectStore(store);
    };
    request.onblocked = () => {
      logger.warn('DB upgrade blocked — maybe another tab is open?');
      reject(new Error('Local DB upgrade blocked by another tab/session'));
    };
    request.onerror = () => {
      logger.error('DB error', request.error);
      reject(request.error ?? new Error('unknown IDB error'));
    };
    request.onsuccess = () => resolve(request.result);
  });
}

export class IndexedDbLocalDb implements LocalDbService {
  constructor(private readonly connection: LocalDbConnection) {}

  async initialize_dbs(): Promise<void> {
    await this.connection.handle();
  }

  async db_buffer_get(store: string, key: string): Promise<ArrayBuffer | undefined> {
    const value = await this.connection.run(store, 'readonly', (objects) => objects.get(key) as IDBRequest<unknown>);
    return value instanceof ArrayBuffer ? value : undefined;
  }

  async db_buffer_set(store: string, key: string, buffer: ArrayBuffer): Promise<void> {
    if (!(buffer instanceof ArrayBuffer)) throw new Error(`db_buffer_set(${store}, ${key}) takes an ArrayBuffer`);
    await this.connection.run(store, 'readwrite', (objects) => objects.put(buffer, key));
  }

  getConnectionState(): LocalDbConnectionState {
    return this.connection.getState();
  }

  subscribeConnection(listener: () => void): () => void {
    return this.connection.subscribe(listener);
  }
}
