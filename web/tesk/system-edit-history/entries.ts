// The undo entries the edit history pushes onto the history service. Cell entries keep only
// the cells that changed (160 bytes each in the memory account); whole-chart copies are kept
// only where a change moved the grid (growth) or is not a cell change at all (snapshots), and
// snapshot sides are handed to the history service's gzip worker to be kept compressed.
// Page thread only.
import { CellEdit, cellsEqual, type CellDelta, type RepeatGroup, type TeskChartStateImpl } from '../chart-model/api.ts';
import { DEFAULT_HISTORY_NEEDS, type CompressionCaller, type HistoryEntry } from '../system-history/api.ts';
import type { WorkNeeds } from '../system-coordinator/api.ts';

export { cellsEqual, type CellDelta };

export const DRAW_LABEL = 'Draw';
export const SELECTION_LABEL = 'Selection';
const BYTES_PER_DELTA = 160;
const BYTES_PER_SELECTION = 256;

/** Two callbacks an entry calls after its own undo or redo (the canvas shifts its view). */
export interface UiMemo {
  onUndo(): void;
  onRedo(): void;
}

/** The chart-state calls the cell entries replay through. */
export type ReplayChart = Pick<
  TeskChartStateImpl,
  'batch' | 'setCellRaw' | 'restoreRepeatGroups' | 'serialize' | 'deserialize'
>;

export function copyRepeatGroups(groups: readonly RepeatGroup[]): RepeatGroup[] {
  return groups.map((g) => {
    const rows: Record<string, { startCol: number; endCol: number }> = {};
    for (const [key, span] of Object.entries(g.rows)) rows[key] = { startCol: span.startCol, endCol: span.endCol };
    return { ...g, rows };
  });
}

abstract class ChartEntry implements HistoryEntry {
  readonly coordinatorNeeds: WorkNeeds = DEFAULT_HISTORY_NEEDS;
  abstract readonly label: string;
  abstract undo(): Promise<void>;
  abstract redo(): Promise<void>;
  abstract estimateMemoryBytes(): number;
}

export class TeskCellDeltaCommand extends ChartEntry {
  readonly label = DRAW_LABEL;
  /** The cells the entry changes, written back and forth through the one cell-edit path. */
  private readonly edit: CellEdit;

  constructor(
    private readonly chart: ReplayChart,
    readonly deltas: readonly CellDelta[],
    private readonly uiMemo?: UiMemo,
  ) {
    super();
    if (deltas.length === 0) throw new Error('TeskCellDeltaCommand: deltas must be non-empty');
    this.edit = new CellEdit(deltas);
  }

  async undo(): Promise<void> {
    this.edit.invert().apply(this.chart);
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    this.edit.apply(this.chart);
    this.uiMemo?.onRedo();
  }

  estimateMemoryBytes(): number {
    return BYTES_PER_DELTA * this.deltas.length;
  }
}

export class TeskRegionTransferCommand extends ChartEntry {
  readonly label = DRAW_LABEL;
  /** The cells the entry changes, written back and forth through the one cell-edit path. */
  private readonly edit: CellEdit;
  private readonly groupsBefore: RepeatGroup[];
  private readonly groupsAfter: RepeatGroup[];
  private readonly groupBytes: number;

  constructor(
    private readonly chart: ReplayChart,
    readonly deltas: readonly CellDelta[],
    groupsBefore: readonly RepeatGroup[],
    groupsAfter: readonly RepeatGroup[],
    private readonly uiMemo?: UiMemo,
  ) {
    super();
    this.edit = new CellEdit(deltas);
    const before = JSON.stringify(groupsBefore);
    const after = JSON.stringify(groupsAfter);
    if (deltas.length === 0 && before === after) {
      throw new Error('TeskRegionTransferCommand: cells or repeats must change');
    }
    this.groupsBefore = copyRepeatGroups(groupsBefore);
    this.groupsAfter = copyRepeatGroups(groupsAfter);
    this.groupBytes = 2 * (before.length + after.length);
  }

  async undo(): Promise<void> {
    this.chart.batch(() => {
      this.edit.invert().apply(this.chart);
      this.chart.restoreRepeatGroups(this.groupsBefore);
    });
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    this.chart.batch(() => {
      this.edit.apply(this.chart);
      this.chart.restoreRepeatGroups(this.groupsAfter);
    });
    this.uiMemo?.onRedo();
  }

  estimateMemoryBytes(): number {
    return BYTES_PER_DELTA * this.deltas.length + this.groupBytes;
  }
}

/** A stroke that grew the chart: its deltas inside the old grid, and the chart as it was before
 *  the growth (the stroke already in it) and after the writes. */
export class StrokeGrowthCommand extends ChartEntry {
  readonly label = DRAW_LABEL;
  /** The cells the entry changes, written back and forth through the one cell-edit path. */
  private readonly edit: CellEdit;
  private readonly snapshotBytes: number;

  constructor(
    private readonly chart: ReplayChart,
    readonly deltas: readonly CellDelta[],
    private readonly before: unknown,
    private readonly after: unknown,
    private readonly uiMemo?: UiMemo,
  ) {
    super();
    this.edit = new CellEdit(deltas);
    this.snapshotBytes = 2 * (JSON.stringify(before).length + JSON.stringify(after).length);
  }

  async undo(): Promise<void> {
    this.chart.batch(() => {
      this.chart.deserialize(this.before);
      this.edit.invert().apply(this.chart);
    });
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    this.chart.batch(() => this.chart.deserialize(this.after));
    this.uiMemo?.onRedo();
  }

  estimateMemoryBytes(): number {
    return this.snapshotBytes + BYTES_PER_DELTA * this.deltas.length;
  }
}

export class SelectionChangeCommand<T = unknown> extends ChartEntry {
  readonly label = SELECTION_LABEL;

  constructor(
    private readonly before: T,
    private readonly after: T,
    private readonly apply: (selection: T) => void,
  ) {
    super();
  }

  async undo(): Promise<void> {
    this.apply(this.before);
  }

  async redo(): Promise<void> {
    this.apply(this.after);
  }

  estimateMemoryBytes(): number {
    return BYTES_PER_SELECTION;
  }
}

// ---- whole-state snapshots ----

export interface SnapshotHooks<S> {
  capture(): S;
  restore(state: S): void | Promise<void>;
  isEqual(a: S, b: S): boolean;
  estimateBytes(state: S): number;
  toBuffer?(state: S): ArrayBuffer;
  fromBuffer?(bytes: ArrayBuffer): S;
  coordinatorNeeds?: WorkNeeds;
}

export type SnapshotKey = 'before' | 'after';

/** Exactly one of the three forms is present. */
interface SnapshotSide<S> {
  state?: S;
  raw?: ArrayBuffer;
  compressed?: ArrayBuffer;
}

async function gunzip(bytes: ArrayBuffer): Promise<ArrayBuffer> {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
}

export class EngineSnapshotCommand<S = unknown> implements HistoryEntry {
  readonly coordinatorNeeds: WorkNeeds;
  private readonly sides: Record<SnapshotKey, SnapshotSide<S>>;

  constructor(
    readonly label: string,
    before: S,
    after: S,
    private readonly hooks: SnapshotHooks<S>,
    private readonly uiMemo?: UiMemo,
  ) {
    this.coordinatorNeeds = hooks.coordinatorNeeds ?? DEFAULT_HISTORY_NEEDS;
    this.sides = { before: { state: before }, after: { state: after } };
  }

  async undo(): Promise<void> {
    await this.hooks.restore(await this.resolve('before'));
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    await this.hooks.restore(await this.resolve('after'));
    this.uiMemo?.onRedo();
  }

  /** Replaces the after side by a live state (a coalescing bracket merging into this entry). */
  updateAfter(state: S): void {
    this.sides.after = { state };
  }

  estimateMemoryBytes(): number {
    return this.sideBytes(this.sides.before) + this.sideBytes(this.sides.after);
  }

  /** The form each side is held in, for tests and diagnostics. */
  sideForms(): Record<SnapshotKey, 'state' | 'raw' | 'compressed' | 'none'> {
    const form = (side: SnapshotSide<S>) =>
      side.state !== undefined ? 'state' : side.raw ? 'raw' : side.compressed ? 'compressed' : 'none';
    return { before: form(this.sides.before), after: form(this.sides.after) };
  }

  hasUncompressedSnapshots(): boolean {
    if (!this.hooks.toBuffer || !this.hooks.fromBuffer) return false;
    return !this.sides.before.compressed || !this.sides.after.compressed;
  }

  getNextRawSnapshotForCompressionOrNull(
    request: CompressionCaller & { inFlightKeys: ReadonlySet<string> },
  ): { key: SnapshotKey; raw: ArrayBuffer } | null {
    if (!request?.caller)
      throw new Error('EngineSnapshotCommand.getNextRawSnapshotForCompressionOrNull: caller required');
    const { toBuffer, fromBuffer } = this.hooks;
    // Bytes that could not be read back would lose the side: without both codecs nothing leaves
    // its live form.
    if (!toBuffer || !fromBuffer) return null;
    for (const key of ['before', 'after'] as const) {
      const side = this.sides[key];
      if (side.compressed || request.inFlightKeys.has(key)) continue;
      if (!side.raw) {
        if (side.state === undefined) continue;
        side.raw = toBuffer(side.state);
        delete side.state;
      }
      return { key, raw: side.raw };
    }
    return null;
  }

  applyCompressedSnapshotOrThrow(request: CompressionCaller & { key: string; compressed: ArrayBuffer }): boolean {
    if (!request?.caller) throw new Error('EngineSnapshotCommand.applyCompressedSnapshotOrThrow: caller required');
    const { caller, key, compressed } = request;
    if (key !== 'before' && key !== 'after') throw new Error(`${caller}: invalid snapshot key "${key}"`);
    const side = this.sides[key];
    if (!side.raw) return false;
    this.sides[key] = { compressed };
    return true;
  }

  private sideBytes(side: SnapshotSide<S>): number {
    if (side.state !== undefined) return this.hooks.estimateBytes(side.state);
    return side.raw?.byteLength ?? side.compressed?.byteLength ?? 0;
  }

  private async resolve(key: SnapshotKey): Promise<S> {
    const side = this.sides[key];
    if (side.state !== undefined) return side.state;
    const { fromBuffer } = this.hooks;
    if (side.raw) {
      if (!fromBuffer) throw new Error(`${this.label}: raw snapshot without fromBuffer codec`);
      return fromBuffer(side.raw);
    }
    if (side.compressed) {
      if (!fromBuffer) throw new Error(`${this.label}: compressed snapshot without fromBuffer codec`);
      return fromBuffer(await gunzip(side.compressed));
    }
    throw new Error(`${this.label}: snapshot side has no payload`);
  }
}
