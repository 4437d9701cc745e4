// Charts written as text for the problems tests: one string per row from row 0, cells
// separated by blanks. "k" knit, "p" purl, "." no stitch, ">" a continuation of the stitch
// before it, "TL"/"TR" the turn symbols; anything else is a stitch id, "_" standing for a
// blank inside it ("2/2_LC").
import {
  DEFAULT_GAUGE,
  EMPTY_CELL,
  TeskChartStateImpl,
  continuationCell,
  stitchCell,
  type ChartCell,
  type KnittingMode,
  type RepeatGroup,
  type RoundForm,
} from '../chart-model/api.ts';
import { ChartProblemsService } from './problems-service.ts';

const TOKENS: Readonly<Record<string, string>> = { k: 'knit', p: 'purl', TL: 'turnl', TR: 'turnr' };

export function rowOf(text: string, row: number, yarnId = 'id_1'): ChartCell[] {
  const cells: ChartCell[] = [];
  let head = 0;
  for (const token of text
    .trim()
    .split(/\s+/)
    .filter((t) => t.length > 0)) {
    if (token === '.') cells.push(EMPTY_CELL);
    else if (token === '>') cells.push(continuationCell(head, row));
    else {
      head = cells.length;
      cells.push(stitchCell(TOKENS[token] ?? token.replace(/_/g, ' '), yarnId));
    }
  }
  return cells;
}

export interface TestChartOptions {
  readonly mode?: KnittingMode;
  readonly form?: RoundForm;
  readonly repeatGroups?: readonly RepeatGroup[];
  /** Told each time the chart runs the problems engine. */
  readonly onWalk?: () => void;
  /** Computes the list in slices of one step each, queued here rather than as tasks. */
  readonly slices?: (() => void)[];
}

/** A chart state holding the rows, with a problems service installed. */
export function chartOf(
  rows: readonly string[],
  options: TestChartOptions = {},
): {
  chart: TeskChartStateImpl;
  service: ChartProblemsService;
} {
  const service = new ChartProblemsService();
  const onWalk = options.onWalk;
  const problems =
    onWalk === undefined
      ? service.engine
      : (c: TeskChartStateImpl) => {
          onWalk();
          return service.engine(c);
        };
  const slices = options.slices;
  const chart = new TeskChartStateImpl(
    slices === undefined
      ? { problems }
      : {
          problems,
          problemSteps: service.engineSteps,
          scheduleProblemSlice: (run) => slices.push(run),
          problemSliceMs: 0,
        },
  );
  const mode = options.mode ?? 'flat-rs-start';
  chart.replaceContents({
    cells: rows.map((text, r) => rowOf(text, r)),
    castOnWidth: 1,
    knittingMode: mode,
    roundForm: mode === 'round' ? (options.form ?? 'tube') : null,
    gauge: DEFAULT_GAUGE,
    yarns: [{ ...chart.yarns[0]!, id: 'id_1' }],
    repeatGroups: options.repeatGroups ?? [],
    meta: { title: 'Test', createdAt: '2024-01-01T00:00:00.000Z' },
  });
  return { chart, service };
}

export function repeat(rows: Record<string, [number, number]>, repeatCount: number): RepeatGroup {
  return {
    id: 'g1',
    rows: Object.fromEntries(Object.entries(rows).map(([row, [startCol, endCol]]) => [row, { startCol, endCol }])),
    repeatCount,
  };
}

export const knits = (n: number): string => Array.from({ length: n }, () => 'k').join(' ');
