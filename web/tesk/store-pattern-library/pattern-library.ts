// TESK_PATTERN_LIBRARY@1: the built-in patterns followed by the user's own, which live in a
// store (the shell's binary store, or the page's database). Writes reach the library only
// after the store accepted them, so a failed write leaves it as it was.
import type { StoreSweep } from '../chart-model/api.ts';
import {
  BUILTIN_PATTERNS,
  BUILTIN_PATTERN_IDS,
  PATTERN_FILE_MAX_TEXT,
  checkPatternBlock,
  copyPattern,
  longPatternText,
  patternFileStitchWidth,
  readPatternLibraryFile,
  sameBlock,
  type PatternLibraryFileV1,
  type StitchPattern,
} from '../stitch-patterns/api.ts';

export interface PatternStore {
  getAll(): Promise<StitchPattern[]>;
  put(pattern: StitchPattern): Promise<void>;
  delete(id: string): Promise<void>;
}

export type PatternStatus = 'present' | 'missing' | 'conflict';
export type PatternLibraryListener = () => void;

export class TeskPatternLibraryImpl {
  private readonly customs = new Map<string, StitchPattern>();
  private readonly listeners = new Set<PatternLibraryListener>();

  constructor(
    private readonly store: PatternStore,
    private readonly sweep: StoreSweep,
    private readonly log: (message: string) => void = () => {},
  ) {}

  async load(): Promise<void> {
    const patterns = await this.store.getAll();
    for (const pattern of patterns) this.customs.set(pattern.id, copyPattern(pattern));
    this.log(`loaded ${patterns.length} custom pattern(s)`);
    this.notify();
  }

  all(): StitchPattern[] {
    return [...BUILTIN_PATTERNS, ...this.customs.values()];
  }

  custom(): StitchPattern[] {
    return [...this.customs.values()];
  }

  isBuiltIn(id: string): boolean {
    return BUILTIN_PATTERN_IDS.has(id);
  }

  get(id: string): StitchPattern {
    const pattern = BUILTIN_PATTERNS.find((p) => p.id === id) ?? this.customs.get(id);
    if (pattern === undefined) throw new Error(`Unknown stitch pattern: ${id}`);
    return pattern;
  }

  async save(pattern: StitchPattern): Promise<void> {
    if (this.isBuiltIn(pattern.id)) throw new Error(`Cannot overwrite the built-in pattern: ${pattern.id}`);
    const reason = checkPatternBlock(pattern.block, patternFileStitchWidth);
    if (reason !== null) throw new Error(`invalid pattern block: ${reason}`);
    const tooLong = longPatternText(pattern);
    if (tooLong !== null) {
      throw new Error(`A pattern's ${tooLong} can be at most ${PATTERN_FILE_MAX_TEXT} characters long.`);
    }
    await this.store.put(copyPattern(pattern));
    this.customs.set(pattern.id, copyPattern(pattern));
    this.notify();
  }

  async remove(id: string): Promise<void> {
    if (this.isBuiltIn(id)) throw new Error(`Cannot delete the built-in pattern: ${id}`);
    if (!this.customs.has(id)) throw new Error(`Unknown stitch pattern: ${id}`);
    await this.store.delete(id);
    this.customs.delete(id);
    this.notify();
  }

  status(pattern: StitchPattern): PatternStatus {
    if (this.isBuiltIn(pattern.id)) return 'conflict';
    const existing = this.customs.get(pattern.id);
    if (existing === undefined) return 'missing';
    return sameBlock(existing.block, pattern.block) ? 'present' : 'conflict';
  }

  /** Adds the file's new patterns (conflicting ones under fresh ids); answers how many. */
  async import(data: unknown): Promise<number> {
    const file = readPatternLibraryFile(data);
    const conflicts: StitchPattern[] = [];
    let added = 0;
    try {
      for (const pattern of file.patterns) {
        const status = this.status(pattern);
        if (status === 'conflict') conflicts.push(pattern);
        if (status !== 'missing') continue;
        await this.store.put(pattern);
        this.customs.set(pattern.id, pattern);
        added++;
      }
      for (const pattern of conflicts) {
        const renamed = { ...pattern, id: this.freshId() };
        await this.store.put(renamed);
        this.customs.set(renamed.id, renamed);
        added++;
      }
    } finally {
      this.notify();
    }
    return added;
  }

  export(): PatternLibraryFileV1 {
    return { version: 1, patterns: this.custom().map(copyPattern) };
  }

  subscribe(listener: PatternLibraryListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  freshId(): string {
    for (let n = this.customs.size + 1; ; n++) {
      const id = `custom-${n}`;
      if (!this.customs.has(id) && !this.isBuiltIn(id)) return id;
    }
  }

  private notify(): void {
    this.sweep.notify('pattern-library', this.listeners);
  }
}
