// LOCAL_DB_SERVICE@1: a small keyed store of byte buffers that survives restarts: the shell's
// binary store in the desktop shell, the page's IndexedDB elsewhere.
import { serviceToken } from '../kernel/service-token.ts';
import type { LocalDbConnectionState } from '../app-storage/api.ts';

export type { LocalDbConnectionState };

export interface LocalDbService {
  initialize_dbs(): Promise<void>;
  db_buffer_get(store: string, key: string): Promise<ArrayBuffer | undefined>;
  db_buffer_set(store: string, key: string, buffer: ArrayBuffer): Promise<void>;
  getConnectionState(): LocalDbConnectionState;
  subscribeConnection(listener: () => void): () => void;
}

export const LOCAL_DB_SERVICE = serviceToken<LocalDbService>('LOCAL_DB_SERVICE@1');

export const SERIALIZED_BLOB_STORE = 'SERIALIZED_BLOB';
// Every object store the web database holds.
export const LOCAL_DB_STORES: readonly string[] = Object.freeze([SERIALIZED_BLOB_STORE, 'TESK_PATTERN_LIBRARY']);
