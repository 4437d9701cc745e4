// The texts of the selection commands: titles, tooltips, disabled reasons and the refusals of
// saving a selection as a pattern. English is written; the locale files fill in as the
// languages are written (a key missing there falls back to English).
import { PATTERN_REFUSAL_STRINGS_EN } from '../stitch-patterns/api.ts';

const refusals = Object.fromEntries(
  Object.entries(PATTERN_REFUSAL_STRINGS_EN).map(([reason, text]) => [
    `tesk_selection.pattern_refusal.${reason}`,
    text,
  ]),
);

export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_selection.category_edit': 'Edit',
    'tesk_selection.copy.title': 'Copy Selection',
    'tesk_selection.copy.tooltip': 'Copy the current selection to the clipboard',
    'tesk_selection.copy.cut_stitches':
      'The selection cuts through a cable or other wide stitch; stamps leave the cells under it as they are.',
    'tesk_selection.cut.title': 'Cut Selection',
    'tesk_selection.cut.tooltip': 'Copy the current selection to the clipboard and erase it',
    'tesk_selection.clear.title': 'Erase Selection',
    'tesk_selection.clear.tooltip': 'Erase the cells inside the current selection',
    'tesk_selection.fill_stitch.title': 'Fill Stitch',
    'tesk_selection.fill_stitch.tooltip': 'Fill the target region with a stitch, keeping the colours already there',
    'tesk_selection.fill_color.title': 'Fill Colour',
    'tesk_selection.fill_color.tooltip': 'Recolour the target region, keeping the stitches already there',
    'tesk_selection.reverse_columns.title': 'Reverse Columns',
    'tesk_selection.reverse_columns.tooltip':
      'Reverse the target region left to right (column order only; stitches unchanged)',
    'tesk_selection.flip_side.title': 'Flip Right Side / Wrong Side',
    'tesk_selection.flip_side.tooltip': 'Swap each stitch for the one worked from the other side of the fabric',
    'tesk_selection.shift.title': 'Shift Wrap',
    'tesk_selection.shift.tooltip': 'Roll the target region along one axis, wrapping at its edges',
    'tesk_selection.replace.title': 'Replace',
    'tesk_selection.replace.tooltip': 'Change every cell of one stitch, or of one colour, into another',
    'tesk_selection.rotate.title': 'Rotate 90°',
    'tesk_selection.rotate.tooltip': 'Turn the target region a quarter turn clockwise about its centre',
    'tesk_selection.fill_pattern.title': 'Fill with Pattern',
    'tesk_selection.fill_pattern.tooltip': 'Fill the target region with a tiled texture pattern',
    'tesk_selection.stamp_pattern.title': 'Copy Pattern to Stamp',
    'tesk_selection.stamp_pattern.tooltip': 'Load this pattern into the stamp clipboard and switch to the stamp tool',
    'tesk_selection.save_as_pattern.title': 'New Pattern from Selection',
    'tesk_selection.save_as_pattern.tooltip': 'Save the current selection to the pattern library as a reusable texture',
    'tesk_selection.all.title': 'Select All',
    'tesk_selection.all.tooltip': 'Select the whole chart',
    'tesk_selection.flip_rows.title': 'Reverse Rows',
    'tesk_selection.flip_rows.tooltip':
      'Reverse the target region top to bottom, so its first row knitted becomes its last',
    'tesk_selection.deselect.title': 'Deselect',
    'tesk_selection.deselect.tooltip': 'Drop the current selection',
    'tesk_selection.clipboard_clear.title': 'Clear Clipboard',
    'tesk_selection.clipboard_clear.tooltip': 'Drop the selection and clear the clipboard',
    'tesk_selection.reason.clipboard_empty': 'The clipboard is empty. Copy a selection first, or change Apply to.',
    'tesk_selection.reason.selection_off_chart':
      'The selection lies outside the chart. Move it onto the fabric — or Fill, which grows into it.',
    'tesk_selection.reason.nothing_selected': 'Nothing is selected. Draw a selection, or set Apply to → Whole Chart.',
    'tesk_selection.reason.colours_only':
      '{op} only changes stitches, so it has nothing to do while Change is set to colours only.',
    'tesk_selection.reason.stitches_only':
      '{op} only changes colours, so it has nothing to do while Change is set to stitches only.',
    'tesk_selection.reason.shaping_rows.one':
      'Row {rows} increases or decreases, so flipping would break the stitch counts.',
    'tesk_selection.reason.shaping_rows.other':
      '{count} rows increase or decrease ({rows}), so flipping would break the stitch counts.',
    'tesk_selection.reason.shaping_rows_truncated.other':
      '{count} rows increase or decrease ({rows}…), so flipping would break the stitch counts.',
    'tesk_selection.op.fill_stitch': 'Fill Stitch',
    'tesk_selection.op.fill_colour': 'Fill Colour',
    'tesk_selection.op.reverse_columns': 'Reverse Columns',
    'tesk_selection.op.flip_side': 'Flip Right Side / Wrong Side',
    'tesk_selection.op.shift_wrap': 'Shift Wrap',
    'tesk_selection.op.fill_pattern': 'Fill Pattern',
    'tesk_selection.op.reverse_rows': 'Reverse Rows',
    'tesk_selection.pattern_refusal.nothing_selected': 'Nothing is selected. Draw a selection to save it as a pattern.',
    'tesk_selection.pattern_refusal.cable_clipped':
      'A cable is cut off by the selection edge — include the whole cable, or trim the selection to exclude it.',
    ...refusals,
    'tesk_selection.custom_pattern_name': 'Custom Pattern {n}',
    'tesk_selection.pattern_saved': 'Saved {name} to your stitch patterns.',
    'tesk_selection.fill_stitch.too_wide':
      'Nothing was filled: the stitch is {stitch} columns wide, wider than the {width} columns to fill. Select at least {stitch} columns.',
  },
};
