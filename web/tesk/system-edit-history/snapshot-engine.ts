// Snapshot brackets: the whole state captured when a bracket opens and when it closes, the
// pair pushed as one EngineSnapshotCommand, or merged into the newest entry of the same
// coalescing key while the history service lets it. Also the chart's snapshot hooks.
import type { TeskChartStateImpl } from '../chart-model/api.ts';
import type { CoalesceOutcome } from '../system-command-registry/api.ts';
import type { HistoryService } from '../system-history/api.ts';
import { EngineSnapshotCommand, type SnapshotHooks, type UiMemo } from './entries.ts';

/** Numbers engines from 1; each edit history owns one (merge keys are scoped by it). */
export class EngineScopes {
  private count = 0;
  next(): string {
    this.count += 1;
    return `snap${this.count}`;
  }
}

export class SnapshotHistoryEngine<S> {
  readonly scope: string;
  private open: { before: S; key: string | undefined } | null = null;

  constructor(
    private readonly history: Pick<HistoryService, 'addCommandToHistory' | 'tryAmendTop' | 'endMergeChain'>,
    private readonly hooks: SnapshotHooks<S>,
    scopes: EngineScopes,
  ) {
    this.scope = scopes.next();
  }

  isOpen(): boolean {
    return this.open !== null;
  }

  beginSnapshot(key?: string): void {
    if (this.open) throw new Error('SnapshotHistoryEngine.beginSnapshot: a snapshot bracket is already open');
    this.open = { before: this.hooks.capture(), key };
  }

  endSnapshot(label: string, uiMemo?: UiMemo): CoalesceOutcome {
    const open = this.open;
    if (!open) throw new Error('SnapshotHistoryEngine.endSnapshot: no snapshot bracket is open');
    this.open = null;
    if (uiMemo && open.key !== undefined) {
      throw new Error('SnapshotHistoryEngine.endSnapshot: a uiMemo cannot ride a coalescing bracket');
    }
    const after = this.hooks.capture();
    if (this.hooks.isEqual(open.before, after)) return 'skipped';
    if (open.key !== undefined) {
      const mergeKey = this.scoped(open.key);
      const merged = this.history.tryAmendTop(mergeKey, (entry) => {
        (entry as EngineSnapshotCommand<S>).updateAfter(after);
      });
      if (merged) return 'merged';
      this.history.addCommandToHistory(new EngineSnapshotCommand(label, open.before, after, this.hooks), {
        mergeKey,
      });
      return 'pushed';
    }
    this.history.addCommandToHistory(new EngineSnapshotCommand(label, open.before, after, this.hooks, uiMemo));
    return 'pushed';
  }

  endCoalesceChain(key?: string): void {
    this.history.endMergeChain(key === undefined ? undefined : this.scoped(key));
  }

  private scoped(key: string): string {
    return `${this.scope}:${key}`;
  }
}

// ---- the chart's snapshots ----

const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder('utf-8');

/** The record's JSON text with every member named "meta" left out, at any depth. */
export function snapshotComparisonText(state: unknown): string {
  // Charts carry "meta" at the top only; the replacer (slow on large charts) runs only when
  // another one is left after dropping that.
  let text: string;
  if (typeof state === 'object' && state !== null && !Array.isArray(state) && 'meta' in state) {
    const { meta: _meta, ...rest } = state as Record<string, unknown>;
    text = JSON.stringify(rest);
  } else {
    text = JSON.stringify(state) ?? '';
  }
  if (!text.includes('"meta"')) return text;
  return JSON.stringify(state, (key, value: unknown) => (key === 'meta' ? undefined : value)) ?? '';
}

/** Snapshot hooks over the chart's own document record (serialize and deserialize). */
export function chartSnapshotHooks(
  chart: Pick<TeskChartStateImpl, 'serialize' | 'deserialize'>,
): SnapshotHooks<unknown> {
  // A record's text length is asked for on every push and re-measure: keep it per record.
  const lengths = new WeakMap<object, number>();
  const textLength = (state: unknown): number => {
    if (typeof state !== 'object' || state === null) return (JSON.stringify(state) ?? '').length;
    let length = lengths.get(state);
    if (length === undefined) {
      length = JSON.stringify(state).length;
      lengths.set(state, length);
    }
    return length;
  };
  return {
    capture: () => chart.serialize(),
    restore: (state) => chart.deserialize(state),
    isEqual: (a, b) => snapshotComparisonText(a) === snapshotComparisonText(b),
    estimateBytes: (state) => 2 * textLength(state),
    toBuffer: (state) => utf8Encoder.encode(JSON.stringify(state)).buffer as ArrayBuffer,
    fromBuffer: (bytes) => JSON.parse(utf8Decoder.decode(bytes)) as unknown,
  };
}
