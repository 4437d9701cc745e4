// The import dialog's English texts, the importer's warnings and errors included (their English
// comes with the importer); the other languages are in locales/<code>.json.
import { IMPORT_STRINGS_EN } from '../chart-instructions/api.ts';

export const translations: Record<string, Record<string, string>> = {
  en: {
    ...IMPORT_STRINGS_EN,
    'tesk_import.title': 'Import Instructions',
    'tesk_import.disclaimer':
      'The importer does its best to interpret instructions across many different conventions. Nevertheless, this is tricky and accuracy cannot be guaranteed; please double-check the imported chart against your pattern before knitting.',
    'tesk_import.section.written': 'Written Instructions',
    'tesk_import.placeholder':
      'Paste knitting instructions here...\n\nRow 1 (RS): K2, p3, *k1, p1, repeat from *.\nRow 2: P2, k3, *p1, k1, repeat from *.',
    'tesk_import.in_the_round': 'Worked in the round',
    'tesk_import.round_hint':
      'Every round is a right-side round, read right-to-left; stitches chart exactly as written.',
    'tesk_import.flat_hint':
      'Flat knitting: wrong-side rows are read left-to-right, and their stitches are charted as they appear from the right side.',
    'tesk_import.parse': 'Parse',
    'tesk_import.parse_again': 'Parse Again',
    'tesk_import.import': 'Import',
    'tesk_import.cancel': 'Cancel',
    'tesk_import.rows_parsed.one': '{count} row parsed',
    'tesk_import.rows_parsed.other': '{count} rows parsed',
    'tesk_import.rounds_parsed.one': '{count} round parsed',
    'tesk_import.rounds_parsed.other': '{count} rounds parsed',
    'tesk_import.warnings.one': '{count} warning:',
    'tesk_import.warnings.other': '{count} warnings:',
    'tesk_import.row_warning': 'Row {row}: {message}',
    'tesk_import.round_warning': 'Round {row}: {message}',
    'tesk_import.course.row': 'Row {n}',
    'tesk_import.course.round': 'Round {n}',
    'tesk_import.course.row_inline': 'row {n}',
    'tesk_import.course.round_inline': 'round {n}',
    'tesk_import.course.rows': 'Rows {from}–{to}',
    'tesk_import.course.rounds': 'Rounds {from}–{to}',
    'tesk_import.section.stitch_count': 'Stitch Count',
    'tesk_import.formula': '{fixed} + {unit}n',
    'tesk_import.select_stitch_count': 'Select the number of stitches per row:',
    'tesk_import.select_stitch_count_round': 'Select the number of stitches per round:',
    'tesk_import.stitch_count.one': '{count} stitch',
    'tesk_import.stitch_count.other': '{count} stitches',
    'tesk_import.section.row_repeat': 'Row Repeat',
    'tesk_import.row_repeat_option': '{n}x',
    'tesk_import.total_rows.one': '{count} total row',
    'tesk_import.total_rows.other': '{count} total rows',
    'tesk_import.total_rounds.one': '{count} total round',
    'tesk_import.total_rounds.other': '{count} total rounds',
    'tesk_import.error.too_many_rows': 'Charts are limited to {max} rows; this import has {count}.',
    'tesk_import.error.too_many_rounds': 'Charts are limited to {max} rounds; this import has {count}.',
    'tesk_import.error.failed': 'Import failed: {message}. The partial result is on the chart; use Undo to discard it.',
    'tesk_import.error.parse_failed': 'The text could not be read: {message}.',
    'tesk_import.alert.warnings': 'Import completed with warnings:\n{warnings}',
    'tesk_import.close_warnings': 'Close',
    'tesk_import.summary.lines_not_read': 'Lines not read: {count} (each is named in the warnings)',
    'tesk_import.summary.empty_rows': 'Rows with no stitch read, imported empty: {count}',
    'tesk_import.summary.empty_rounds': 'Rounds with no stitch read, imported empty: {count}',
    'tesk_import.error.paste_too_long':
      'This text is longer than {max}, more than the importer reads; nothing was pasted. Paste the rows in parts.',
  },
};
