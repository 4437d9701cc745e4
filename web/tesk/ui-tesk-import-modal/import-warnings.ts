// One import warning as a line in the user's language: chart problems through the problems'
// wording, the importer's own warnings with their rows named "Row 3" or "Round 3". Warnings
// whose text names no row get the row in front. Pasted text reaches the line only as a
// parameter value, which the translator inserts as it stands.
import type { ImportWarning } from '../chart-instructions/api.ts';
import type { KnittingMode, StitchDefinition } from '../chart-model/api.ts';
import { problemText, type ProblemI18n } from '../chart-problems/api.ts';

const ROWLESS = new Set([
  'tesk_import.warn.m1_default',
  'tesk_import.warn.unknown_stitch',
  'tesk_import.warn.repeat_zero_width',
  'tesk_import.warn.cable_no_fit',
]);
const RANGE_KEYS = new Set(['tesk_import.warn.rows_missing', 'tesk_import.warn.repeat_backwards']);

export interface WarningContext {
  round: boolean;
  chartMode: KnittingMode;
  stitchLibrary: ReadonlyMap<string, StitchDefinition>;
  i18n: ProblemI18n;
}

export function importWarningText(warning: ImportWarning, context: WarningContext): string {
  const { round, i18n } = context;
  const { text, kind } = warning.detail;
  if (kind === 'problem') {
    return problemText(
      text,
      { knittingMode: round ? 'round' : context.chartMode, stitchLibrary: context.stitchLibrary },
      i18n,
    );
  }
  const params: Record<string, string | number> = { ...text.params };
  const course = (n: unknown, inline = false) =>
    i18n.t(`tesk_import.course.${round ? 'round' : 'row'}${inline ? '_inline' : ''}`, { n: n as number });
  if (text.params.row !== undefined) params.row = course(text.params.row);
  if (text.params.source !== undefined) params.source = course(text.params.source, true);
  if (RANGE_KEYS.has(text.key) && text.params.from !== undefined && text.params.to !== undefined)
    params.rows = i18n.t(`tesk_import.course.${round ? 'rounds' : 'rows'}`, {
      from: text.params.from,
      to: text.params.to,
    });
  const message = i18n.t(text.key, params);
  if (ROWLESS.has(text.key) && warning.row >= 1)
    return i18n.t(round ? 'tesk_import.round_warning' : 'tesk_import.row_warning', { row: warning.row, message });
  return message;
}
