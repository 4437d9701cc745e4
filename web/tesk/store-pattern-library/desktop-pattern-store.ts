// Custom patterns in the shell's binary store: one JSON value per pattern, keyed by its id.
import { decodeJsonValue, encodeJsonValue } from '../app-storage/api.ts';
import { copyPattern, type StitchPattern } from '../stitch-patterns/api.ts';
import type { PatternStore } from './pattern-library.ts';

export const PATTERN_STORE_NAME = 'TESK_PATTERN_LIBRARY';

/** The part of the shell's binary store this store uses. */
export interface BinaryStore {
  get(store: string, key: string): Promise<Uint8Array | null>;
  put(store: string, key: string, bytes: Uint8Array): Promise<void>;
  delete(store: string, key: string): Promise<void>;
  list(store: string): Promise<string[]>;
}

export class DesktopPatternStore implements PatternStore {
  constructor(private readonly blobs: BinaryStore) {}

  async getAll(): Promise<StitchPattern[]> {
    const patterns: StitchPattern[] = [];
    for (const id of await this.blobs.list(PATTERN_STORE_NAME)) {
      const bytes = await this.blobs.get(PATTERN_STORE_NAME, id);
      if (bytes === null) throw new Error(`Pattern ${id} was listed but could not be read`);
      patterns.push(decodeJsonValue(bytes, `${PATTERN_STORE_NAME}/${id}`) as StitchPattern);
    }
    return patterns;
  }

  put(pattern: StitchPattern): Promise<void> {
    return this.blobs.put(PATTERN_STORE_NAME, pattern.id, encodeJsonValue(copyPattern(pattern)));
  }

  delete(id: string): Promise<void> {
    return this.blobs.delete(PATTERN_STORE_NAME, id);
  }
}
