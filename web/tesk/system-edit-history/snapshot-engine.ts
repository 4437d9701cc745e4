// Snapshot brackets: the whole state captured when a bracket opens and when it closes, the
// pair pushed as one EngineSnapshotCommand, or merged into the newest entry of the same
// coalescing key while the history service lets it. Also the chart's snapshot hooks.
import {
  captureBytes,
  type CellsCapture,
  capturesEqual,
  packCapture,
  unpackCapture,
  type ChartCapture,
  type ChartEditor,
} from '../chart-model/api.ts';
import type { CoalesceOutcome } from '../system-command-registry/api.ts';
import type { HistoryEntry, HistoryService } from '../system-history/api.ts';
import { EngineSnapshotCommand, SnapshotCaptureError, type SnapshotHooks, type UiMemo } from './entries.ts';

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
  /** The entry a coalescing chain is amending: held live until the chain ends. */
  private amended: { entry: EngineSnapshotCommand<S>; mergeKey: string } | null = null;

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

  /** Raises a SnapshotCaptureError, with nothing opened, when the state cannot be copied. */
  beginSnapshot(key?: string): void {
    if (this.open) throw new Error('SnapshotHistoryEngine.beginSnapshot: a snapshot bracket is already open');
    let before: S;
    try {
      before = this.hooks.capture();
    } catch (error) {
      throw new SnapshotCaptureError(error, false);
    }
    this.open = { before, key };
  }

  endSnapshot(label: string, uiMemo?: UiMemo): CoalesceOutcome {
    const open = this.open;
    if (!open) throw new Error('SnapshotHistoryEngine.endSnapshot: no snapshot bracket is open');
    this.open = null;
    if (uiMemo && open.key !== undefined) {
      throw new Error('SnapshotHistoryEngine.endSnapshot: a uiMemo cannot ride a coalescing bracket');
    }
    let after: S;
    try {
      after = this.hooks.capture();
    } catch (error) {
      // Without the after side the change could not be redone: it is taken back instead.
      void this.hooks.restore(open.before);
      throw new SnapshotCaptureError(error, true);
    }
    if (this.hooks.isEqual(open.before, after)) return 'skipped';
    if (open.key !== undefined) {
      const mergeKey = this.scoped(open.key);
      const merged = this.history.tryAmendTop(mergeKey, (entry) => {
        (entry as EngineSnapshotCommand<S>).updateAfter(after);
      });
      if (merged) return 'merged';
      this.releaseAmended();
      const entry = new EngineSnapshotCommand(label, open.before, after, this.hooks);
      entry.hold();
      this.history.addCommandToHistory(entry, { mergeKey });
      this.amended = { entry, mergeKey };
      return 'pushed';
    }
    this.releaseAmended();
    this.history.addCommandToHistory(new EngineSnapshotCommand(label, open.before, after, this.hooks, uiMemo));
    return 'pushed';
  }

  /** Closes an unkeyed bracket with an entry made for what it changed, in place of the
   *  whole-state pair (which is then not captured). */
  endSnapshotWith(entry: HistoryEntry): CoalesceOutcome {
    const open = this.open;
    if (!open) throw new Error('SnapshotHistoryEngine.endSnapshot: no snapshot bracket is open');
    if (open.key !== undefined) throw new Error('SnapshotHistoryEngine.endSnapshotWith: the bracket is coalescing');
    this.open = null;
    this.releaseAmended();
    this.history.addCommandToHistory(entry);
    return 'pushed';
  }

  endCoalesceChain(key?: string): void {
    const mergeKey = key === undefined ? undefined : this.scoped(key);
    if (mergeKey === undefined || this.amended?.mergeKey === mergeKey) this.releaseAmended();
    this.history.endMergeChain(mergeKey);
  }

  /** The chain's entry is final: its sides may now be packed (once). An amend, even an empty
   *  one, queues it for that while it is still the newest entry of its chain. */
  private releaseAmended(): void {
    const amended = this.amended;
    if (amended === null) return;
    this.amended = null;
    amended.entry.release();
    this.history.tryAmendTop(amended.mergeKey, () => {});
  }

  private scoped(key: string): string {
    return `${this.scope}:${key}`;
  }
}

// ---- the chart's snapshots ----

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

/** Sides smaller than this stay as they are: the worker's round trip is worth it only for
 *  larger ones. */
export const COMPRESS_SNAPSHOTS_FROM_BYTES = 1024;

/** What a light capture holds in place of the cells it shares with another. */
const SHARED_CELLS: CellsCapture = {
  rowLengths: new Uint32Array(0),
  codes: new Uint16Array(0),
  pairStitch: new Uint32Array(0),
  pairYarn: new Uint32Array(0),
  stitchIds: [],
  yarnIds: [],
  continuations: new Int32Array(0),
};

/** Snapshot hooks over the chart's own compact capture. The chart hands out the same cells
 *  capture until a cell changes, so a change of yarns, repeats, mode or gauge keeps its after
 *  side without cells. */
export function chartSnapshotHooks(
  chart: Pick<ChartEditor, 'capture' | 'restoreCapture'>,
): SnapshotHooks<ChartCapture> {
  return {
    capture: () => chart.capture(),
    restore: (state) => chart.restoreCapture(state),
    isEqual: capturesEqual,
    estimateBytes: captureBytes,
    compressFromBytes: COMPRESS_SNAPSHOTS_FROM_BYTES,
    toBuffer: packCapture,
    fromBuffer: unpackCapture,
    withoutShared: (state, base) => (state.cells === base.cells ? { ...state, cells: SHARED_CELLS } : null),
    withShared: (light, base) => ({ ...light, cells: base.cells }),
  };
}
