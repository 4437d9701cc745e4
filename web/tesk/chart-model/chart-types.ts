// The records a chart is made of, and the limits shared by the chart state, its commands
// and its editors.
import type { StitchDefinition } from './stitch-types.ts';
import type { YarnModel } from './yarn-model.ts';

export type NoStitchCell = { readonly type: 'no-stitch' };
/** A cell covered by the multi-cell stitch whose head is at (anchorCol, anchorRow); anchorRow
 *  always equals the cell's own row. */
export type ContinuationCell = {
  readonly type: 'continuation';
  readonly anchorCol: number;
  readonly anchorRow: number;
};
export type StitchCell = { readonly type: 'stitch'; readonly stitchId: string; readonly yarnId: string };
export type ChartCell = NoStitchCell | ContinuationCell | StitchCell;

/** Cells are never mutated, so every empty cell can be this one object. */
export const EMPTY_CELL: NoStitchCell = Object.freeze({ type: 'no-stitch' });

export function stitchCell(stitchId: string, yarnId: string): StitchCell {
  return { type: 'stitch', stitchId, yarnId };
}

export function continuationCell(anchorCol: number, anchorRow: number): ContinuationCell {
  return { type: 'continuation', anchorCol, anchorRow };
}

/** Makes the cells that structural edits write. */
export interface CellFactory {
  stitch(stitchId: string, yarnId: string): StitchCell;
  continuation(anchorCol: number, anchorRow: number): ContinuationCell;
}

/** A fresh object per cell. */
export const PLAIN_CELLS: CellFactory = Object.freeze({ stitch: stitchCell, continuation: continuationCell });

/**
 * Hands out one shared, frozen cell per (stitch, yarn) pair and per continuation position, so
 * a full chart holds few cell objects instead of millions, and structural edits that
 * renumber anchors allocate nothing (millions of live cells made every edit a garbage
 * collection). Cells are never mutated, so sharing is safe. One per chart; clear it when the
 * chart is replaced. Positions outside the chart limits get plain objects.
 */
export class SharedCells implements CellFactory {
  private readonly stitches = new Map<string, Map<string, StitchCell>>();
  /** Continuation cells by row, then column. A row's list is made at its full width the
   *  first time the row needs one: a list grown column by column leaves its smaller copies
   *  behind, and every anchor renumbering of a structural edit looks cells up here. */
  private readonly continuations: (ContinuationCell | undefined)[][] = [];

  stitch(stitchId: string, yarnId: string): StitchCell {
    let byYarn = this.stitches.get(stitchId);
    if (byYarn === undefined) {
      byYarn = new Map();
      this.stitches.set(stitchId, byYarn);
    }
    let cell = byYarn.get(yarnId);
    if (cell === undefined) {
      cell = Object.freeze(stitchCell(stitchId, yarnId));
      byYarn.set(yarnId, cell);
    }
    return cell;
  }

  continuation(anchorCol: number, anchorRow: number): ContinuationCell {
    const inside =
      Number.isInteger(anchorCol) &&
      Number.isInteger(anchorRow) &&
      anchorCol >= 0 &&
      anchorRow >= 0 &&
      anchorCol < CHART_LIMITS.maxColumns &&
      anchorRow < CHART_LIMITS.maxRows;
    if (!inside) return continuationCell(anchorCol, anchorRow);
    const row = (this.continuations[anchorRow] ??= new Array<ContinuationCell | undefined>(CHART_LIMITS.maxColumns));
    return (row[anchorCol] ??= Object.freeze(continuationCell(anchorCol, anchorRow)));
  }

  clear(): void {
    this.stitches.clear();
    this.continuations.length = 0;
  }
}

export const KNITTING_MODES = [
  'flat-rs-start',
  'flat-ws-start',
  'flat-slide-rs-start',
  'flat-slide-ws-start',
  'round',
] as const;
export type KnittingMode = (typeof KNITTING_MODES)[number];

export const ROUND_FORMS = ['tube', 'hat', 'flat'] as const;
export type RoundForm = (typeof ROUND_FORMS)[number];

export type GaugeUnit = 'inch' | 'cm';
export interface Gauge {
  readonly stitchesPerUnit: number;
  readonly rowsPerUnit: number;
  readonly unit: GaugeUnit;
}

export interface Yarn {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  readonly model: YarnModel;
}

/** A half-open column range [startCol, endCol) of one row. */
export interface RepeatSpan {
  readonly startCol: number;
  readonly endCol: number;
}

export interface RepeatGroup {
  readonly id: string;
  /** Row index (as an object key) to that row's span. */
  readonly rows: Readonly<Record<string, RepeatSpan>>;
  readonly repeatCount: number;
}

export interface ChartMeta {
  readonly title: string;
  readonly createdAt: string;
}

/** The text of a chart problem: a translation key and its parameters. */
export interface ProblemText {
  readonly key: string;
  readonly params: Readonly<Record<string, string | number>>;
  readonly count?: number;
}

export type ProblemSeverity = 'over' | 'under' | 'placement';

/** One problem of the problems list: where it is, how bad, and what to say. */
export interface ChartProblem {
  /** 0-based row. */
  readonly row: number;
  readonly fromCol: number;
  readonly toCol: number;
  readonly severity: ProblemSeverity;
  readonly text: ProblemText;
  /** The English message. */
  readonly message: string;
}

/** What the row-direction and repeat functions need of a chart. */
export interface ChartReader {
  readonly numRows: number;
  readonly knittingMode: KnittingMode;
  readonly repeatGroups: readonly RepeatGroup[];
  getRowWidth(row: number): number;
  getCell(col: number, row: number): ChartCell;
}

/** A chart reader that also offers its stitch library. */
export interface ChartWithLibrary extends ChartReader {
  readonly stitchLibrary: ReadonlyMap<string, StitchDefinition>;
}

export const CHART_LIMITS = Object.freeze({
  minColumns: 1,
  maxColumns: 1000,
  minRows: 1,
  maxRows: 2000,
  newChartColumns: 24,
  newChartRows: 32,
  minMultiplier: 2,
  maxMultiplier: 100,
  defaultMultiplier: 2,
  minGaugePerInch: 1,
  maxGaugePerInch: 100,
  cmPerInch: 2.54,
});

export const DEFAULT_GAUGE: Gauge = Object.freeze({ stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' });
export const DEFAULT_METRIC_GAUGE: Gauge = Object.freeze({ stitchesPerUnit: 2, rowsPerUnit: 2.8, unit: 'cm' });
export const FIRST_YARN_COLOR = '#ff845c';
export const RECOVERED_YARN_COLOR = '#9e9e9e';
export const DEFAULT_KNITTING_MODE: KnittingMode = 'flat-rs-start';

/** Gauge figures are shown per 1 inch or per 10 cm. */
export function gaugeDisplaySpan(unit: GaugeUnit): number {
  return unit === 'inch' ? 1 : 10;
}

/** Content width of a row list: index of its last cell that is not empty, plus 1. */
export function contentWidth(row: readonly ChartCell[]): number {
  for (let i = row.length - 1; i >= 0; i--) if (row[i]!.type !== 'no-stitch') return i + 1;
  return 0;
}

export function isKnittingMode(value: unknown): value is KnittingMode {
  return typeof value === 'string' && (KNITTING_MODES as readonly string[]).includes(value);
}

export function isRoundForm(value: unknown): value is RoundForm {
  return typeof value === 'string' && (ROUND_FORMS as readonly string[]).includes(value);
}

/** Everything a chart document holds, as replaceContents takes it. */
export interface ChartContents {
  readonly cells: readonly (readonly ChartCell[])[];
  readonly castOnWidth: number;
  readonly knittingMode: KnittingMode;
  readonly roundForm: RoundForm | null;
  readonly gauge: Gauge;
  readonly yarns: readonly Yarn[];
  readonly repeatGroups: readonly RepeatGroup[];
  readonly meta: ChartMeta;
  readonly thumbnail?: unknown;
  readonly customStitches?: readonly StitchDefinition[];
}
