// How the palette asks for a repeat span and for one of the chart's repeats, in the rulers'
// numbers: a span by the stitch numbers of its two ends, in either order, and a repeat by the
// rows and stitches it covers. The commands keep their own argument ({row, startCol, endCol},
// 0-based from the left with the end excluded); `compose` turns the answers into it.
import type { ChartEditor, RepeatGroup, RepeatSpan } from '../chart-model/api.ts';
import type { ArgumentField, ArgumentPrompt, NumberReading, PickOption } from '../system-command-registry/api.ts';
import { columnReading, rowReading, rowTexts, stitchNumbers } from './chart-numbering.ts';
import { translations } from './translations.ts';

type NumberedChart = Parameters<typeof rowReading>[0] & Pick<ChartEditor, 'repeatGroups'>;

const numbered = (reading: () => NumberReading, labelKey: string): ArgumentPrompt => ({
  kind: 'number',
  min: -Infinity,
  max: Infinity,
  whole: true,
  labelKey,
  reading,
});

/** The row, then the span's two end stitches by their numbers. */
export const spanFields = (chart: NumberedChart): ArgumentField[] => [
  { name: 'row', prompt: numbered(() => rowReading(chart), 'ui_command_palette.field.row') },
  { name: 'firstStitch', prompt: numbered(() => columnReading(chart), 'action_tesk_chart.field.first_stitch') },
  { name: 'lastStitch', prompt: numbered(() => columnReading(chart), 'action_tesk_chart.field.last_stitch') },
];

/** The span of two end columns in either order, as the chart keeps it: from the left one to
 *  just past the right one. */
export function spanOfAnswers(answers: Readonly<Record<string, unknown>>): {
  row: unknown;
  startCol: number;
  endCol: number;
} {
  const a = Number(answers.firstStitch);
  const b = Number(answers.lastStitch);
  return { row: answers.row, startCol: Math.min(a, b), endCol: Math.max(a, b) + 1 };
}

/** "3" or "3–8". */
const range = (first: string | number, last: string | number) => (first === last ? String(first) : `${first}–${last}`);

/** The stitch numbers of a span's end columns, lower first. */
function stitchRange(chart: NumberedChart, startCol: number, endCol: number): string {
  const numbers = stitchNumbers(chart);
  const at = (col: number) => numbers[col] ?? col + 1;
  const a = at(startCol);
  const b = at(endCol - 1);
  return range(Math.min(a, b), Math.max(a, b));
}

/** A label by its key, with the English text standing in where the page has no translation. */
function option(value: unknown, labelKey: string, values: Record<string, string | number>): PickOption {
  const english = translations.en?.[labelKey] ?? labelKey;
  return { value, labelKey, values, label: english.replace(/\{(\w+)\}/g, (_, name: string) => String(values[name])) };
}

const spansOf = (group: RepeatGroup): Array<[number, RepeatSpan]> =>
  Object.entries(group.rows)
    .map(([row, spanOfRow]): [number, RepeatSpan] => [Number(row), spanOfRow])
    .sort(([a], [b]) => a - b);

/** Each repeat by the rows it spans and the stitches its spans cover. */
export function repeatOptions(chart: NumberedChart): PickOption[] {
  const rows = rowTexts(chart);
  return chart.repeatGroups.map((group, index) => {
    const spans = spansOf(group);
    const first = spans[0]?.[0] ?? 0;
    const last = spans[spans.length - 1]?.[0] ?? 0;
    const start = Math.min(...spans.map(([, s]) => s.startCol));
    const end = Math.max(...spans.map(([, s]) => s.endCol));
    return option(group.id, 'action_tesk_chart.repeat.group', {
      n: index + 1,
      rows: range(rows[first] ?? first + 1, rows[last] ?? last + 1),
      stitches: spans.length === 0 ? '' : stitchRange(chart, start, end),
    });
  });
}

/** Each row's span, with its repeat: the {groupId, row} a bracket is cleared by. */
export function repeatRowOptions(chart: NumberedChart): PickOption[] {
  const rows = rowTexts(chart);
  const many = chart.repeatGroups.length > 1;
  return chart.repeatGroups.flatMap((group, index) =>
    spansOf(group).map(([row, s]) =>
      option(
        { groupId: group.id, row },
        many ? 'action_tesk_chart.repeat.row_span_of' : 'action_tesk_chart.repeat.row_span',
        {
          n: index + 1,
          row: rows[row] ?? row + 1,
          stitches: stitchRange(chart, s.startCol, s.endCol),
        },
      ),
    ),
  );
}

export const NO_REPEATS_KEY = 'action_tesk_chart.repeat.none';
