// The history commands' texts. English is written; the locale files fill in as the languages
// are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_history.category': 'Edit',
    'action_tesk_history.undo.title': 'Undo',
    'action_tesk_history.undo.tooltip': 'Undo',
    'action_tesk_history.redo.title': 'Redo',
    'action_tesk_history.redo.tooltip': 'Redo',
    'action_tesk_history.clear.title': 'Clear History',
    'action_tesk_history.clear.tooltip': 'Clear all undo/redo entries',
  },
};
