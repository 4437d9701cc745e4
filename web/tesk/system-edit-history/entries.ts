// The undo entries the edit history pushes onto the history service. Cell entries keep only
// the cells that changed (160 bytes each in the memory account); whole-chart copies are kept
// only where a change moved the grid (growth) or is not a cell change at all (snapshots), and
// snapshot sides are handed to the history service's gzip worker to be kept compressed.
// Page thread only.
import {
  CellEdit,
  RowsEdit,
  captureBytes,
  cellsEqual,
  type CellDelta,
  type ChartCapture,
  type RepeatGroup,
  type RowJournal,
  type ChartEditor,
} from '../chart-model/api.ts';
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
export type ReplayChart = Pick<ChartEditor, 'batch' | 'setCellRaw' | 'restoreRepeatGroups' | 'restoreCapture'>;
export type RowsReplayChart = Pick<ChartEditor, 'batch' | 'cells' | 'setRowCells'>;
export type RowMovesReplayChart = Pick<ChartEditor, 'replayRowJournal'>;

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
    deltas: readonly CellDelta[],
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
    return BYTES_PER_DELTA * this.edit.size;
  }
}

/** Whole rows written at once (a fill across the chart): the same entry as a cell entry,
 *  kept as the rows before and after. */
export class TeskRowsCommand extends ChartEntry {
  readonly label = DRAW_LABEL;

  constructor(
    private readonly chart: RowsReplayChart,
    private readonly edit: RowsEdit,
    private readonly uiMemo?: UiMemo,
  ) {
    super();
  }

  async undo(): Promise<void> {
    this.edit.apply(this.chart, true);
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    this.edit.apply(this.chart, false);
    this.uiMemo?.onRedo();
  }

  estimateMemoryBytes(): number {
    return BYTES_PER_DELTA * this.edit.size;
  }
}

/** Rows inserted or deleted (and nothing else changed) by a command's bracket: the same entry
 *  as a whole-chart snapshot, kept as the row moves, made again or taken back by rows. */
export class TeskRowMovesCommand extends ChartEntry {
  constructor(
    private readonly chart: RowMovesReplayChart,
    private readonly journal: RowJournal,
    readonly label: string,
    private readonly uiMemo?: UiMemo,
    /** Called after each undo and redo (the edit history keeps the chart's capture current). */
    private readonly afterReplay?: () => void,
  ) {
    super();
  }

  async undo(): Promise<void> {
    this.chart.replayRowJournal(this.journal, true);
    this.afterReplay?.();
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    this.chart.replayRowJournal(this.journal, false);
    this.afterReplay?.();
    this.uiMemo?.onRedo();
  }

  estimateMemoryBytes(): number {
    return this.journal.estimateBytes();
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
    deltas: readonly CellDelta[],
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
    return BYTES_PER_DELTA * this.edit.size + this.groupBytes;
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
    deltas: readonly CellDelta[],
    private readonly before: ChartCapture,
    private readonly after: ChartCapture,
    private readonly uiMemo?: UiMemo,
  ) {
    super();
    this.edit = new CellEdit(deltas);
    this.snapshotBytes = captureBytes(before) + (after.cells === before.cells ? 0 : captureBytes(after));
  }

  async undo(): Promise<void> {
    this.chart.batch(() => {
      this.chart.restoreCapture(this.before);
      this.edit.invert().apply(this.chart);
    });
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    this.chart.batch(() => this.chart.restoreCapture(this.after));
    this.uiMemo?.onRedo();
  }

  estimateMemoryBytes(): number {
    return this.snapshotBytes + BYTES_PER_DELTA * this.edit.size;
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
  /** Sides estimated below this many bytes are kept as they are (default: every side is
   *  compressed). */
  compressFromBytes?: number;
  /** `state` without the bulk it shares with `base` (a change that left the cells alone), so an
   *  entry keeps and packs that bulk once; null when they share none. `withShared` puts it back. */
  withoutShared?(state: S, base: S): S | null;
  withShared?(light: S, base: S): S;
  coordinatorNeeds?: WorkNeeds;
}

export type SnapshotKey = 'before' | 'after';

/** Exactly one of the three forms is present. A light side lacks the bulk it shares with the
 *  before side, which it takes from there when read. */
interface SnapshotSide<S> {
  state?: S;
  raw?: ArrayBuffer;
  compressed?: ArrayBuffer;
  light?: true;
}

/** Why a whole-state undo or redo step could not run; nothing was changed. */
export class SnapshotRestoreError extends Error {
  constructor(step: 'Undo' | 'Redo', cause: unknown) {
    super(
      `${step} failed: the saved copy could not be restored (${reasonOf(cause)}). The chart and the undo history are unchanged.`,
    );
    this.name = 'SnapshotRestoreError';
  }
}

/** Why a snapshot could not be taken; the command was not run, or its change was taken back. */
export class SnapshotCaptureError extends Error {
  constructor(cause: unknown, takenBack: boolean) {
    super(
      `The chart could not be copied for undo (${reasonOf(cause)}); ` +
        (takenBack ? 'the change was taken back.' : 'nothing was changed.'),
    );
    this.name = 'SnapshotCaptureError';
  }
}

export function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function gunzip(bytes: ArrayBuffer): Promise<ArrayBuffer> {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
}

export class EngineSnapshotCommand<S = unknown> implements HistoryEntry {
  readonly coordinatorNeeds: WorkNeeds;
  private readonly sides: Record<SnapshotKey, SnapshotSide<S>>;
  /** While an entry is still being amended (a drag's steps), its sides stay live: packing them
   *  at every step would copy the whole state each time, for a side the next step replaces. */
  private held = false;
  /** The before side without the bulk it shares with the after side, kept live while the
   *  after side is light: an undo then takes that bulk from the chart as it stands (the after
   *  state) instead of reading the whole before side back. */
  private beforeOwn: S | undefined;

  constructor(
    readonly label: string,
    before: S,
    after: S,
    private readonly hooks: SnapshotHooks<S>,
    private readonly uiMemo?: UiMemo,
  ) {
    this.coordinatorNeeds = hooks.coordinatorNeeds ?? DEFAULT_HISTORY_NEEDS;
    this.sides = { before: { state: before }, after: { state: after } };
    this.sides.after = this.afterSide(after);
  }

  async undo(): Promise<void> {
    if (this.beforeOwn !== undefined) await this.restoreOverCurrent(this.beforeOwn, 'Undo');
    else await this.restoreSide('before', 'Undo');
    this.uiMemo?.onUndo();
  }

  async redo(): Promise<void> {
    if (this.beforeOwn !== undefined)
      await this.restoreOverCurrent(await this.resolveOwn(this.sides.after, 'Redo'), 'Redo');
    else await this.restoreSide('after', 'Redo');
    this.uiMemo?.onRedo();
  }

  /** A light side with the bulk both sides share taken from the state as it stands, which
   *  holds that bulk (an entry is undone from its after state and redone from its before). */
  private async restoreOverCurrent(light: S, step: 'Undo' | 'Redo'): Promise<void> {
    let state: S;
    try {
      state = this.hooks.withShared!(light, this.hooks.capture());
    } catch (error) {
      throw new SnapshotRestoreError(step, error);
    }
    try {
      await this.hooks.restore(state);
    } catch (error) {
      throw new SnapshotRestoreError(step, error);
    }
  }

  /** A side that cannot be read or written back (memory, damaged bytes) fails the step with a
   *  clear message; the state is written only once it is whole, so nothing has changed. */
  private async restoreSide(key: SnapshotKey, step: 'Undo' | 'Redo'): Promise<void> {
    const state = await this.resolve(key, step);
    try {
      await this.hooks.restore(state);
    } catch (error) {
      throw new SnapshotRestoreError(step, error);
    }
  }

  /** Replaces the after side by a live state (a coalescing bracket merging into this entry). */
  updateAfter(state: S): void {
    this.sides.after = this.afterSide(state);
  }

  /** Keeps both sides live until release(): the entry is being amended. */
  hold(): void {
    this.held = true;
  }

  release(): void {
    this.held = false;
  }

  /** Whether the after side is kept without the bulk it shares with the before side. */
  afterIsLight(): boolean {
    return this.sides.after.light === true;
  }

  private afterSide(after: S): SnapshotSide<S> {
    const before = this.sides.before.state;
    const light = before === undefined ? null : (this.hooks.withoutShared?.(after, before) ?? null);
    if (light === null || !this.hooks.withShared) {
      this.beforeOwn = undefined;
      return { state: after };
    }
    this.beforeOwn = before === undefined ? undefined : (this.hooks.withoutShared?.(before, after) ?? undefined);
    return { state: light, light: true };
  }

  estimateMemoryBytes(): number {
    const own = this.beforeOwn === undefined ? 0 : this.hooks.estimateBytes(this.beforeOwn);
    return this.sideBytes(this.sides.before) + this.sideBytes(this.sides.after) + own;
  }

  /** The form each side is held in, for tests and diagnostics. */
  sideForms(): Record<SnapshotKey, 'state' | 'raw' | 'compressed' | 'none'> {
    const form = (side: SnapshotSide<S>) =>
      side.state !== undefined ? 'state' : side.raw ? 'raw' : side.compressed ? 'compressed' : 'none';
    return { before: form(this.sides.before), after: form(this.sides.after) };
  }

  hasUncompressedSnapshots(): boolean {
    if (!this.hooks.toBuffer || !this.hooks.fromBuffer) return false;
    return this.wantsCompression(this.sides.before) || this.wantsCompression(this.sides.after);
  }

  private wantsCompression(side: SnapshotSide<S>): boolean {
    if (side.compressed || this.held) return false;
    if (side.raw) return true;
    return side.state !== undefined && this.hooks.estimateBytes(side.state) >= (this.hooks.compressFromBytes ?? 0);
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
      if (!this.wantsCompression(side) || request.inFlightKeys.has(key)) continue;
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
    this.sides[key] = side.light ? { compressed, light: true } : { compressed };
    return true;
  }

  private sideBytes(side: SnapshotSide<S>): number {
    if (side.state !== undefined) return this.hooks.estimateBytes(side.state);
    return side.raw?.byteLength ?? side.compressed?.byteLength ?? 0;
  }

  private async resolve(key: SnapshotKey, step: 'Undo' | 'Redo'): Promise<S> {
    const side = this.sides[key];
    const state = await this.resolveOwn(side, step);
    if (!side.light) return state;
    const base = await this.resolve('before', step);
    try {
      return this.hooks.withShared!(state, base);
    } catch (error) {
      throw new SnapshotRestoreError(step, error);
    }
  }

  /** A side as it is held, a light one still without its shared bulk. */
  private async resolveOwn(side: SnapshotSide<S>, step: 'Undo' | 'Redo'): Promise<S> {
    if (side.state !== undefined) return side.state;
    const { fromBuffer } = this.hooks;
    const decode = async (bytes: () => Promise<ArrayBuffer>, decoder: (bytes: ArrayBuffer) => S) => {
      try {
        return decoder(await bytes());
      } catch (error) {
        throw new SnapshotRestoreError(step, error);
      }
    };
    if (side.raw) {
      if (!fromBuffer) throw new Error(`${this.label}: raw snapshot without fromBuffer codec`);
      const raw = side.raw;
      return decode(async () => raw, fromBuffer);
    }
    if (side.compressed) {
      if (!fromBuffer) throw new Error(`${this.label}: compressed snapshot without fromBuffer codec`);
      const compressed = side.compressed;
      return decode(() => gunzip(compressed), fromBuffer);
    }
    throw new Error(`${this.label}: snapshot side has no payload`);
  }
}
