// The file commands' titles and their own texts (the open-failure texts live with the document lifecycle, which
// the gallery load shares). English is written; the locale files fill in as the languages are
// written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_file.category': 'File',
    'action_tesk_file.save.title': 'Save Chart',
    'action_tesk_file.save.tooltip': 'Download the current chart as a .tesk file',
    'action_tesk_file.open.title': 'Open Chart File',
    'action_tesk_file.open.tooltip': 'Open a selected .tesk file',
    'action_tesk_file.open_picker.title': 'Open Chart File…',
    'action_tesk_file.open_picker.tooltip': 'Choose a .tesk file to open',
    'action_tesk_file.open_from_system.title': 'Open Chart File from the System',
    'action_tesk_file.open_from_system.tooltip': 'Open a .tesk file Finder or Explorer opened with the desktop app',
    'action_tesk_file.save_modal.title': 'Chart File',
    'action_tesk_file.save_modal.tooltip': 'Open the save / load dialog',
    'action_tesk_file.export_text.title': 'Export Instructions',
    'action_tesk_file.export_text.tooltip': 'Export the chart as written instructions',
    'action_tesk_file.import_modal.title': 'Import Project',
    'action_tesk_file.import_modal.tooltip': 'Open the import dialog',
    'action_tesk_file.export_modal.title': 'Export Chart as Image',
    'action_tesk_file.export_modal.tooltip': 'Open the chart image / PDF export dialog',
    'action_tesk_file.reset_confirm.title': 'Reset Chart…',
    'action_tesk_file.reset_confirm.tooltip': 'Clear the chart and start over',
    'action_tesk_file.reset.title': 'Reset Chart',
    'action_tesk_file.reset.tooltip': 'Clear the chart and start over',
    'tesk_file.save_failed': 'The chart was not saved: {reason}',
    'tesk_file.save_in_progress': 'A save is already in progress.',
  },
};
