// The tesk.chart.* commands: structure, repeats, mode, gauge, unit and the import of written
// instructions. Each handler checks its argument before it changes anything, so a refused call
// changes nothing (and leaves no undo entry); the chart's own methods raise their errors.
import {
  MEASUREMENT_SETTING,
  addRowRepeat,
  deleteColumnRange,
  deleteRowRange,
  insertColumnsAtGap,
  insertRowsAtGap,
  convertGauge,
  isKnittingMode,
  type Gauge,
  type GaugeUnit,
  type TeskChartStateImpl,
} from '../chart-model/api.ts';
import { applyImportedInstructions, checkImportArguments, type ImportWarning } from '../chart-instructions/api.ts';
import type { CommandDef } from '../system-command-registry/api.ts';

export interface ChartCommandDeps {
  readonly chart: TeskChartStateImpl;
  /** The page settings (the measurement unit is stored there). */
  readonly settings: { set(key: string, value: string): void };
  /** Announces a page-wide event (window event of that name with detail). */
  readonly dispatch: (name: string, detail: unknown) => void;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isWhole = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);
const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function argument<T extends string>(id: string, arg: unknown, fields: Record<T, (value: unknown) => boolean>) {
  if (!isObject(arg)) throw new Error(`${id}: the argument must be an object.`);
  for (const [name, check] of Object.entries(fields) as [T, (value: unknown) => boolean][]) {
    if (!check(arg[name])) throw new Error(`${id}: ${name} ${JSON.stringify(arg[name]) ?? 'undefined'} is not valid.`);
  }
  return arg as Record<T, never>;
}

function insertCount(count: unknown): number {
  if (!isWhole(count) || count < 1)
    throw new Error(`tesk chart: an insert count of ${String(count)} is not a whole number of 1 or more`);
  return count;
}

const CHART = { category: 'Chart', tags: ['mutates-document'], alwaysEnabled: true } as const;

export function chartCommandDefs({ chart, settings, dispatch }: ChartCommandDeps): CommandDef[] {
  const gap = { gapIndex: isWhole, count: () => true };
  /** Deletes the existing part of {startIndex, endIndex} in one batch. */
  const deleteRange = (
    id: string,
    title: string,
    tooltip: string,
    mutate: (chart: TeskChartStateImpl, startIndex: number, endIndex: number) => void,
  ): CommandDef => ({
    ...CHART,
    id,
    title,
    tooltip,
    history: 'gesture-commit',
    handler: (arg: unknown) => {
      const { startIndex, endIndex } = argument(id, arg, { startIndex: isWhole, endIndex: isWhole });
      mutate(chart, startIndex, endIndex);
    },
  });
  const span = { row: isWhole, startCol: isWhole, endCol: isWhole };
  return [
    {
      ...CHART,
      id: 'tesk.chart.importInstructions',
      title: 'Import Instructions',
      history: 'transact',
      handler: (arg: unknown): ImportWarning[] => {
        const { rows, stitchCount, knittingMode } = isObject(arg) ? arg : {};
        const check = checkImportArguments(rows, stitchCount, knittingMode);
        if (!check.ok) throw new Error(check.error);
        return applyImportedInstructions(rows as never, stitchCount as number, knittingMode as never, chart);
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.resize',
      title: 'Resize Chart',
      tooltip: 'Change the cast-on width or row count',
      history: 'transact',
      handler: (arg: unknown) => {
        const { castOnWidth, numRows } = argument('tesk.chart.resize', arg, {
          castOnWidth: isFiniteNumber,
          numRows: isFiniteNumber,
        });
        chart.batch(() => {
          if (numRows !== chart.numRows) chart.resizeRows(numRows);
          if (castOnWidth !== chart.castOnConsumed()) chart.setCastOnConsumed(castOnWidth);
        });
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.setKnittingMode',
      title: 'Set Knitting Mode',
      tooltip: 'Change the knitting mode',
      history: 'transact',
      handler: (mode: unknown) => {
        if (!isKnittingMode(mode)) throw new Error(`Unknown knitting mode: ${String(mode)}`);
        chart.setKnittingMode(mode);
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.setRoundForm',
      title: 'Set Round Form',
      tooltip: 'Round only: choose a tube, hat, or flat circular fabric',
      history: 'transact',
      handler: (form: unknown) => chart.setRoundForm(form as never),
    },
    {
      ...CHART,
      id: 'tesk.chart.setGauge',
      title: 'Set Gauge',
      tooltip: 'Change the stitch/row gauge',
      history: 'transact',
      handler: (arg: unknown) => {
        const gauge = argument('tesk.chart.setGauge', arg, {
          stitchesPerUnit: isFiniteNumber,
          rowsPerUnit: isFiniteNumber,
          unit: (u) => u === 'inch' || u === 'cm',
        }) as unknown as Gauge;
        chart.setGauge({ stitchesPerUnit: gauge.stitchesPerUnit, rowsPerUnit: gauge.rowsPerUnit, unit: gauge.unit });
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.setMeasurementUnit',
      title: 'Measurement Unit',
      tooltip: 'Persist the preferred measurement unit and re-express the current gauge in it',
      history: 'transact',
      handler: (unit: unknown) => {
        if (unit !== 'inch' && unit !== 'cm') throw new Error(`Invalid ${MEASUREMENT_SETTING} value: ${String(unit)}`);
        settings.set(MEASUREMENT_SETTING, unit);
        dispatch('tesk-measurement-changed', { unit });
        if (chart.gauge.unit !== unit) chart.setGauge(convertGauge(chart.gauge, unit as GaugeUnit));
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.insertRow',
      title: 'Insert Row',
      tooltip: 'Insert blank rows at the gap',
      history: 'gesture-commit',
      handler: (arg: unknown) => {
        const { gapIndex, count } = argument('tesk.chart.insertRow', arg, gap);
        insertRowsAtGap(chart, gapIndex, insertCount(count));
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.insertColumn',
      title: 'Insert Column',
      tooltip: 'Insert blank stitch columns at the gap',
      history: 'gesture-commit',
      handler: (arg: unknown) => {
        const { gapIndex, count } = argument('tesk.chart.insertColumn', arg, gap);
        insertColumnsAtGap(chart, gapIndex, insertCount(count));
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.insertStitchInRow',
      title: 'Insert Stitch',
      tooltip: 'Insert a stitch within a row, shifting the rest of the row outward',
      history: 'transact',
      handler: (arg: unknown) => {
        const a = argument('tesk.chart.insertStitchInRow', arg, {
          col: isWhole,
          row: isWhole,
          stitchId: (v) => typeof v === 'string',
          yarnId: (v) => typeof v === 'string',
        });
        chart.insertStitchInRow(a.col, a.row, a.stitchId, a.yarnId);
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.deleteStitchInRow',
      title: 'Remove Stitch',
      tooltip: 'Remove a stitch from a row, closing the gap',
      history: 'transact',
      handler: (arg: unknown) => {
        const { col, row } = argument('tesk.chart.deleteStitchInRow', arg, { col: isWhole, row: isWhole });
        chart.deleteStitchInRow(col, row);
      },
    },
    deleteRange(
      'tesk.chart.deleteColumns',
      'Delete Columns',
      'Delete the selected stitch column range',
      deleteColumnRange,
    ),
    deleteRange('tesk.chart.deleteRows', 'Delete Rows', 'Delete the selected row range', deleteRowRange),
    {
      ...CHART,
      id: 'tesk.chart.repeatAdd',
      title: 'Add Repeat',
      tooltip: 'Add a repeat bracket to a row',
      history: 'gesture-commit',
      handler: (arg: unknown) => {
        const { row, startCol, endCol } = argument('tesk.chart.repeatAdd', arg, span);
        addRowRepeat(chart, row, startCol, endCol);
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.repeatSet',
      title: 'Set Repeat',
      tooltip: 'Set a row’s repeat span',
      history: 'gesture-commit',
      handler: (arg: unknown) => {
        const a = argument('tesk.chart.repeatSet', arg, { ...span, groupId: (v) => typeof v === 'string' });
        chart.setRowRepeat(a.groupId, a.row, a.startCol, a.endCol);
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.setRepeatMultiplier',
      title: 'Set Repeat Multiplier',
      tooltip: 'Set the total number of times every horizontal repeat is worked',
      history: 'transact',
      handler: (n: unknown) => {
        if (!isFiniteNumber(n)) throw new Error(`tesk.chart.setRepeatMultiplier: ${String(n)} is not a number.`);
        chart.setRepeatMultiplier(n);
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.repeatClear',
      title: 'Clear Repeat',
      tooltip: 'Remove a row’s repeat bracket',
      history: 'gesture-commit',
      handler: (arg: unknown) => {
        const a = argument('tesk.chart.repeatClear', arg, { groupId: (v) => typeof v === 'string', row: isWhole });
        chart.clearRowRepeat(a.groupId, a.row);
      },
    },
  ];
}
