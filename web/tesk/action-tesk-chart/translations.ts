// The texts of the chart commands. English is written; the locale files fill in as the
// languages are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_chart.category': 'Chart',
    'action_tesk_chart.import_instructions.title': 'Import Instructions',
    'action_tesk_chart.resize.title': 'Resize Chart',
    'action_tesk_chart.resize.tooltip': 'Change the cast-on width or row count',
    'action_tesk_chart.set_knitting_mode.title': 'Set Knitting Mode',
    'action_tesk_chart.set_knitting_mode.tooltip': 'Change the knitting mode',
    'action_tesk_chart.set_round_form.title': 'Set Round Form',
    'action_tesk_chart.set_round_form.tooltip': 'Round only: choose a tube, hat, or flat circular fabric',
    'action_tesk_chart.set_gauge.title': 'Set Gauge',
    'action_tesk_chart.set_gauge.tooltip': 'Change the stitch/row gauge',
    'action_tesk_chart.set_measurement_unit.title': 'Measurement Unit',
    'action_tesk_chart.set_measurement_unit.tooltip':
      'Persist the preferred measurement unit and re-express the current gauge in it',
    'action_tesk_chart.insert_row.title': 'Insert Row',
    'action_tesk_chart.insert_row.tooltip': 'Insert blank rows at the gap',
    'action_tesk_chart.insert_column.title': 'Insert Column',
    'action_tesk_chart.insert_column.tooltip': 'Insert blank stitch columns at the gap',
    'action_tesk_chart.insert_stitch_in_row.title': 'Insert Stitch',
    'action_tesk_chart.insert_stitch_in_row.tooltip':
      'Insert a stitch within a row, shifting the rest of the row outward',
    'action_tesk_chart.delete_stitch_in_row.title': 'Remove Stitch',
    'action_tesk_chart.delete_stitch_in_row.tooltip': 'Remove a stitch from a row, closing the gap',
    'action_tesk_chart.repeat_add.title': 'Add Repeat',
    'action_tesk_chart.repeat_add.tooltip': 'Add a repeat bracket to a row',
    'action_tesk_chart.repeat_set.title': 'Set Repeat',
    'action_tesk_chart.repeat_set.tooltip': 'Set a row’s repeat span',
    'action_tesk_chart.set_repeat_multiplier.title': 'Set Repeat Multiplier',
    'action_tesk_chart.set_repeat_multiplier.tooltip':
      'Set the total number of times every horizontal repeat is worked',
    'action_tesk_chart.repeat_clear.title': 'Clear Repeat',
    'action_tesk_chart.repeat_clear.tooltip': 'Remove a row’s repeat bracket',
    'action_tesk_chart.delete_columns.title': 'Delete Columns',
    'action_tesk_chart.delete_columns.tooltip': 'Delete the selected stitch column range',
    'action_tesk_chart.delete_rows.title': 'Delete Rows',
    'action_tesk_chart.delete_rows.tooltip': 'Delete the selected row range',
  },
};
