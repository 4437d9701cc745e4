// The client of the shell's binary stores (storage_get/put/delete/list/clear). Calls reach the
// shell one at a time, in the order the page made them; a failed call rejects only its own
// promise and does not stop the ones queued behind it.
import type { ShellInvoke } from './shell-invoke.ts';

export class NativeBlobStore {
  private tail: Promise<unknown> = Promise.resolve();

  constructor(private readonly invoke: ShellInvoke) {}

  get(store: string, key: string): Promise<Uint8Array | null> {
    return this.enqueue(async () => {
      const answer = await this.invoke('storage_get', { store, key });
      const bytes = asBytes(answer);
      if (!bytes) throw new Error(`storage_get(${store}, ${key}) did not return bytes`);
      if (bytes.length === 0 || (bytes[0] !== 0 && bytes[0] !== 1)) {
        throw new Error(`storage_get(${store}, ${key}) returned no found/missing flag`);
      }
      if (bytes[0] === 0) {
        if (bytes.length !== 1) throw new Error(`storage_get(${store}, ${key}) returned bytes for a missing key`);
        return null;
      }
      return bytes.slice(1);
    });
  }

  put(store: string, key: string, bytes: Uint8Array): Promise<void> {
    return this.enqueue(async () => {
      await this.invoke('storage_put', bytes, {
        headers: { 'x-store': encodeURIComponent(store), 'x-key': encodeURIComponent(key) },
      });
    });
  }

  delete(store: string, key: string): Promise<void> {
    return this.enqueue(async () => {
      await this.invoke('storage_delete', { store, key });
    });
  }

  list(store: string): Promise<string[]> {
    return this.enqueue(async () => {
      const answer = await this.invoke('storage_list', { store });
      if (!Array.isArray(answer) || !answer.every((key) => typeof key === 'string')) {
        throw new Error(`storage_list(${store}) did not return a list of keys`);
      }
      return answer as string[];
    });
  }

  clear(store: string): Promise<void> {
    return this.enqueue(async () => {
      await this.invoke('storage_clear', { store });
    });
  }

  private enqueue<T>(call: () => Promise<T>): Promise<T> {
    const result = this.tail.then(call);
    this.tail = result.catch(() => undefined);
    return result;
  }
}

function asBytes(answer: unknown): Uint8Array | null {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  return null;
}
