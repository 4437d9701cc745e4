// The tesk.chart.* commands: structure, repeats, mode, gauge, unit and the import of written
// instructions. Each declares its argument, which the registry checks before anything changes,
// so a refused call changes nothing (and leaves no undo entry); the chart's own methods raise
// their errors.
import {
  MEASUREMENT_SETTING,
  addRowRepeat,
  deleteColumnRange,
  deleteRowRange,
  insertColumnsAtGap,
  insertRowsAtGap,
  convertGauge,
  KNITTING_MODES,
  ROUND_FORMS,
  type Gauge,
  type GaugeUnit,
  type KnittingMode,
  type RoundForm,
  type ChartEditor,
  type Rect,
  type DeletedRange,
} from '../chart-model/api.ts';
import { applyImportedInstructions, parseInstructions, type ImportWarning } from '../chart-instructions/api.ts';
import {
  argumentOf,
  type ArgumentField,
  type ArgumentPreset,
  type ArgumentPrompt,
  type CommandDef,
  type NumberReading,
} from '../system-command-registry/api.ts';
import { MEASUREMENT_CHANGED, type WindowEvent } from '../system-events/api.ts';
import { NO_REPEATS_KEY, repeatOptions, repeatRowOptions, spanFields, spanOfAnswers } from './repeat-prompts.ts';
import {
  columnGapReading,
  columnReading,
  rowGapReading,
  rowReading,
  selectedColumnsPreset,
  selectedRowsPreset,
} from './chart-numbering.ts';

export interface ChartCommandDeps {
  readonly chart: ChartEditor;
  /** The page settings (the measurement unit is stored there). */
  readonly settings: { set(key: string, value: string): void };
  /** Announces a page-wide change as its window event. */
  readonly dispatch: <Payload>(event: WindowEvent<Payload>, payload: NoInfer<Payload>) => void;
  /** The canvas's selected cells, which the palette offers to the commands that act on them. */
  readonly selection?: () => Rect | null;
  /** Tells the canvas which rows or columns a deletion took, so its selection keeps its cells. */
  readonly followDeletion?: (axis: 'rows' | 'columns', deleted: DeletedRange) => void;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isWhole = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

const whole = argumentOf.wholeNumber();
const number = argumentOf.number;
const text = argumentOf.text();
// The palette lists the choices by the names the properties panel gives them.
const unit = argumentOf.oneOf<GaugeUnit>(['inch', 'cm'], {
  labelKeys: { inch: 'tesk_props.display.inches', cm: 'tesk_props.display.centimeters' },
});
const MODE_NAMES: Readonly<Record<KnittingMode, string>> = {
  'flat-rs-start': 'tesk_props.chart.mode_flat_rs',
  'flat-ws-start': 'tesk_props.chart.mode_flat_ws',
  'flat-slide-rs-start': 'tesk_props.chart.mode_slide_rs',
  'flat-slide-ws-start': 'tesk_props.chart.mode_slide_ws',
  round: 'tesk_props.chart.mode_round',
};
// The chart's own sentences, given before anything changes.
const knittingMode = argumentOf.refusing(
  argumentOf.oneOf(KNITTING_MODES, { labelKeys: MODE_NAMES }),
  (mode) => `Unknown knitting mode: ${String(mode)}`,
);
const roundForm = argumentOf.refusing(
  argumentOf.oneOf(ROUND_FORMS, {
    labelKeys: Object.fromEntries(ROUND_FORMS.map((form) => [form, `tesk_props.chart.form_${form}`])),
  }),
  (form) => `Unknown round form: ${String(form)}`,
);

const IMPORT_ID = 'tesk.chart.importInstructions';
interface ParsedImport {
  rows: unknown;
  stitchCount: unknown;
  knittingMode: unknown;
}
const isParsedImport = (value: unknown): value is ParsedImport =>
  isObject(value) && Array.isArray(value.rows) && value.rows.length > 0 && knittingMode.accepts(value.knittingMode);
/** The import's argument: the written instructions as text, or parsed rows, the stitch count
 *  and the knitting mode. The applier checks the rows and the count whole; the command refuses
 *  a missing argument, an empty row list and an unknown mode in its own words first. The
 *  palette asks for the text. */
const importArgument = argumentOf.prompting(
  argumentOf.refusing(
    argumentOf.check<ParsedImport | string>(
      'written instructions, or parsed instructions {rows, stitchCount, knittingMode}',
      (value) => typeof value === 'string' || isParsedImport(value),
    ),
    (value) =>
      !isObject(value) || !Array.isArray(value.rows) || value.rows.length === 0
        ? `${IMPORT_ID}: there are no rows to import.`
        : knittingMode.refusal?.(value.knittingMode),
  ),
  { kind: 'text' },
);

/** Written instructions read as the import dialog reads them with its first choices: the only
 *  stitch count that fits, else the suggested one, in the chart's knitting mode. The parser's
 *  refusal (no instructions, too long) is the command's. */
function parsedImport(text: string, chart: ChartEditor): ParsedImport {
  const { rows, repeatAnalysis } = parseInstructions(text);
  const { validCounts, suggestedCount } = repeatAnalysis;
  const stitchCount = validCounts.length === 1 ? validCounts[0]! : suggestedCount;
  if (rows.length === 0) throw new Error(`${IMPORT_ID}: there are no rows to import.`);
  return { rows, stitchCount, knittingMode: chart.knittingMode };
}

function insertCount(count: unknown): number {
  if (!isWhole(count) || count < 1)
    throw new Error(`tesk chart: an insert count of ${String(count)} is not a whole number of 1 or more`);
  return count;
}

const CHART = {
  category: 'Chart',
  categoryKey: 'action_tesk_chart.category',
  tags: ['mutates-document'],
  alwaysEnabled: true,
} as const;

export function chartCommandDefs({
  chart,
  settings,
  dispatch,
  selection,
  followDeletion,
}: ChartCommandDeps): CommandDef[] {
  // The count's own check says more than a type would ("a whole number of 1 or more").
  const count = argumentOf.prompting(
    argumentOf.check<unknown>('a count', () => true),
    {
      kind: 'number',
      min: 1,
      max: Infinity,
      whole: true,
    },
  );
  // The palette asks for rows and columns by the numbers on the rulers.
  const numbered = (reading: (chart: ChartEditor) => NumberReading, labelKey?: string) =>
    argumentOf.prompting(whole, {
      kind: 'number',
      min: -Infinity,
      max: Infinity,
      whole: true,
      ...(labelKey ? { labelKey } : {}),
      reading: () => reading(chart),
    });
  const row = numbered(rowReading);
  const column = numbered(columnReading, 'action_tesk_chart.field.stitch_number');
  const rowGap = argumentOf.record({
    gapIndex: numbered(rowGapReading, 'action_tesk_chart.field.after_row'),
    count,
  });
  const columnGap = argumentOf.record({
    gapIndex: numbered(columnGapReading, 'action_tesk_chart.field.after_stitch'),
    count,
  });
  const selected = () => selection?.() ?? null;
  // The palette offers the chart's own stitches and yarns by name.
  const stitchId = argumentOf.prompting(text, {
    kind: 'pick',
    options: () => [...chart.stitchLibrary.values()].map((stitch) => ({ value: stitch.id, label: stitch.name })),
  });
  const yarnId = argumentOf.prompting(text, {
    kind: 'pick',
    options: () => chart.yarns.map((yarn) => ({ value: yarn.id, label: yarn.name })),
  });
  /** Deletes the existing part of {startIndex, endIndex} in one batch. */
  const deleteRange = (
    id: string,
    key: string,
    title: string,
    tooltip: string,
    reading: (chart: ChartEditor) => NumberReading,
    preset: () => ArgumentPreset | null,
    axis: 'rows' | 'columns',
    mutate: (chart: ChartEditor, startIndex: number, endIndex: number) => DeletedRange,
  ): CommandDef => ({
    ...CHART,
    id,
    title,
    titleKey: `action_tesk_chart.${key}.title`,
    tooltip,
    tooltipKey: `action_tesk_chart.${key}.tooltip`,
    history: 'gesture-commit',
    argument: argumentOf.offering(
      argumentOf.record({ startIndex: numbered(reading), endIndex: numbered(reading) }),
      preset,
    ),
    handler: ({ startIndex, endIndex }: { startIndex: number; endIndex: number }) => {
      const deleted = mutate(chart, startIndex, endIndex);
      followDeletion?.(axis, deleted);
    },
  });
  // The argument keeps chart columns, 0-based from the left with the end excluded; the palette
  // asks for the span's two end stitches by their numbers, in either order.
  const span = { row, startCol: whole, endCol: whole };
  const spanPrompt = (fields: ArgumentField[], compose: (answers: Readonly<Record<string, unknown>>) => unknown) =>
    ({ kind: 'fields', fields, compose }) as const;
  // A repeat is named by the id the chart gave it; the palette offers the chart's repeats by
  // the rows and stitches they cover, and an id the chart does not have is refused.
  const knownRepeat = (id: unknown) => chart.repeatGroups.some((group) => group.id === id);
  const groupId = (commandId: string) =>
    argumentOf.refusing(argumentOf.text('the id of one of the chart’s repeats', knownRepeat), (id) =>
      typeof id === 'string' ? `${commandId}: the chart has no repeat "${id}".` : undefined,
    );
  const repeatPick: ArgumentPrompt = {
    kind: 'pick',
    options: () => repeatOptions(chart),
    emptyKey: NO_REPEATS_KEY,
    labelKey: 'ui_command_palette.field.groupId',
  };
  return [
    {
      ...CHART,
      id: IMPORT_ID,
      title: 'Import Instructions',
      titleKey: 'action_tesk_chart.import_instructions.title',
      history: 'transact',
      argument: importArgument,
      handler: (arg: ParsedImport | string): ImportWarning[] => {
        const { rows, stitchCount, knittingMode } = typeof arg === 'string' ? parsedImport(arg, chart) : arg;
        // The applier checks the rest of the argument, and refuses it, before the chart changes.
        return applyImportedInstructions(rows as never, stitchCount as never, knittingMode as never, chart);
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.resize',
      title: 'Resize Chart',
      titleKey: 'action_tesk_chart.resize.title',
      tooltip: 'Change the cast-on width or row count',
      tooltipKey: 'action_tesk_chart.resize.tooltip',
      history: 'transact',
      argument: argumentOf.record({ castOnWidth: number, numRows: number }),
      handler: ({ castOnWidth, numRows }: { castOnWidth: number; numRows: number }) => {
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
      titleKey: 'action_tesk_chart.set_knitting_mode.title',
      tooltip: 'Change the knitting mode',
      tooltipKey: 'action_tesk_chart.set_knitting_mode.tooltip',
      history: 'transact',
      argument: knittingMode,
      handler: (mode: KnittingMode) => chart.setKnittingMode(mode),
    },
    {
      ...CHART,
      id: 'tesk.chart.setRoundForm',
      title: 'Set Round Form',
      titleKey: 'action_tesk_chart.set_round_form.title',
      tooltip: 'Round only: choose a tube, hat, or flat circular fabric',
      tooltipKey: 'action_tesk_chart.set_round_form.tooltip',
      history: 'transact',
      argument: roundForm,
      handler: (form: RoundForm) => chart.setRoundForm(form),
    },
    {
      ...CHART,
      id: 'tesk.chart.setGauge',
      title: 'Set Gauge',
      titleKey: 'action_tesk_chart.set_gauge.title',
      tooltip: 'Change the stitch/row gauge',
      tooltipKey: 'action_tesk_chart.set_gauge.tooltip',
      history: 'transact',
      argument: argumentOf.record({ stitchesPerUnit: number, rowsPerUnit: number, unit }),
      handler: (gauge: Gauge) => {
        chart.setGauge({ stitchesPerUnit: gauge.stitchesPerUnit, rowsPerUnit: gauge.rowsPerUnit, unit: gauge.unit });
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.setMeasurementUnit',
      title: 'Measurement Unit',
      titleKey: 'action_tesk_chart.set_measurement_unit.title',
      tooltip: 'Persist the preferred measurement unit and re-express the current gauge in it',
      tooltipKey: 'action_tesk_chart.set_measurement_unit.tooltip',
      history: 'transact',
      argument: unit,
      handler: (unit: GaugeUnit) => {
        settings.set(MEASUREMENT_SETTING, unit);
        dispatch(MEASUREMENT_CHANGED, { unit });
        if (chart.gauge.unit !== unit) chart.setGauge(convertGauge(chart.gauge, unit));
      },
    },
    {
      ...CHART,
      id: 'tesk.chart.insertRow',
      title: 'Insert Row',
      titleKey: 'action_tesk_chart.insert_row.title',
      tooltip: 'Insert blank rows at the gap',
      tooltipKey: 'action_tesk_chart.insert_row.tooltip',
      history: 'gesture-commit',
      argument: rowGap,
      handler: ({ gapIndex, count }: { gapIndex: number; count: unknown }) =>
        insertRowsAtGap(chart, gapIndex, insertCount(count)),
    },
    {
      ...CHART,
      id: 'tesk.chart.insertColumn',
      title: 'Insert Column',
      titleKey: 'action_tesk_chart.insert_column.title',
      tooltip: 'Insert blank stitch columns at the gap',
      tooltipKey: 'action_tesk_chart.insert_column.tooltip',
      history: 'gesture-commit',
      argument: columnGap,
      handler: ({ gapIndex, count }: { gapIndex: number; count: unknown }) =>
        insertColumnsAtGap(chart, gapIndex, insertCount(count)),
    },
    {
      ...CHART,
      id: 'tesk.chart.insertStitchInRow',
      title: 'Insert Stitch',
      titleKey: 'action_tesk_chart.insert_stitch_in_row.title',
      tooltip: 'Insert a stitch within a row, shifting the rest of the row outward',
      tooltipKey: 'action_tesk_chart.insert_stitch_in_row.tooltip',
      history: 'transact',
      // The stitch goes in at a gap of the row, asked for as the stitch it follows.
      argument: argumentOf.record({
        col: numbered(columnGapReading, 'action_tesk_chart.field.after_stitch'),
        row,
        stitchId,
        yarnId,
      }),
      handler: (a: { col: number; row: number; stitchId: string; yarnId: string }) =>
        chart.insertStitchInRow(a.col, a.row, a.stitchId, a.yarnId),
    },
    {
      ...CHART,
      id: 'tesk.chart.deleteStitchInRow',
      title: 'Remove Stitch',
      titleKey: 'action_tesk_chart.delete_stitch_in_row.title',
      tooltip: 'Remove a stitch from a row, closing the gap',
      tooltipKey: 'action_tesk_chart.delete_stitch_in_row.tooltip',
      history: 'transact',
      argument: argumentOf.record({ col: column, row }),
      handler: ({ col, row }: { col: number; row: number }) => chart.deleteStitchInRow(col, row),
    },
    deleteRange(
      'tesk.chart.deleteColumns',
      'delete_columns',
      'Delete Columns',
      'Delete the selected stitch column range',
      columnReading,
      () => selectedColumnsPreset(chart, selected()),
      'columns',
      deleteColumnRange,
    ),
    deleteRange(
      'tesk.chart.deleteRows',
      'delete_rows',
      'Delete Rows',
      'Delete the selected row range',
      rowReading,
      () => selectedRowsPreset(chart, selected()),
      'rows',
      deleteRowRange,
    ),
    {
      ...CHART,
      id: 'tesk.chart.repeatAdd',
      title: 'Add Repeat',
      titleKey: 'action_tesk_chart.repeat_add.title',
      tooltip: 'Add a repeat bracket to a row',
      tooltipKey: 'action_tesk_chart.repeat_add.tooltip',
      history: 'gesture-commit',
      argument: argumentOf.prompting(argumentOf.record(span), spanPrompt(spanFields(chart), spanOfAnswers)),
      handler: ({ row, startCol, endCol }: { row: number; startCol: number; endCol: number }) =>
        addRowRepeat(chart, row, startCol, endCol),
    },
    {
      ...CHART,
      id: 'tesk.chart.repeatSet',
      title: 'Set Repeat',
      titleKey: 'action_tesk_chart.repeat_set.title',
      tooltip: 'Set a row’s repeat span',
      tooltipKey: 'action_tesk_chart.repeat_set.tooltip',
      history: 'gesture-commit',
      argument: argumentOf.prompting(
        argumentOf.record({ ...span, groupId: groupId('tesk.chart.repeatSet') }),
        spanPrompt([{ name: 'groupId', prompt: repeatPick }, ...spanFields(chart)], (answers) => ({
          groupId: answers.groupId,
          ...spanOfAnswers(answers),
        })),
      ),
      handler: (a: { groupId: string; row: number; startCol: number; endCol: number }) =>
        chart.setRowRepeat(a.groupId, a.row, a.startCol, a.endCol),
    },
    {
      ...CHART,
      id: 'tesk.chart.setRepeatMultiplier',
      title: 'Set Repeat Multiplier',
      titleKey: 'action_tesk_chart.set_repeat_multiplier.title',
      tooltip: 'Set the total number of times every horizontal repeat is worked',
      tooltipKey: 'action_tesk_chart.set_repeat_multiplier.tooltip',
      history: 'transact',
      // The chart keeps the multiplier from 2 to 100; the palette asks within those.
      argument: argumentOf.prompting(number, { kind: 'number', min: 2, max: 100, whole: true }),
      handler: (n: number) => chart.setRepeatMultiplier(n),
    },
    {
      ...CHART,
      id: 'tesk.chart.repeatClear',
      title: 'Clear Repeat',
      titleKey: 'action_tesk_chart.repeat_clear.title',
      tooltip: 'Remove a row’s repeat bracket',
      tooltipKey: 'action_tesk_chart.repeat_clear.tooltip',
      history: 'gesture-commit',
      // The palette offers each row's bracket, which names its repeat and its row at once.
      argument: argumentOf.prompting(
        argumentOf.record({ groupId: groupId('tesk.chart.repeatClear'), row }),
        spanPrompt(
          [
            {
              name: 'bracket',
              prompt: {
                kind: 'pick',
                options: () => repeatRowOptions(chart),
                emptyKey: NO_REPEATS_KEY,
                labelKey: 'action_tesk_chart.field.bracket',
              },
            },
          ],
          (answers) => answers.bracket,
        ),
      ),
      handler: ({ groupId, row }: { groupId: string; row: number }) => chart.clearRowRepeat(groupId, row),
    },
  ];
}
