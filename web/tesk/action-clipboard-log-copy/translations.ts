// The texts of the Copy Logs command. English is written; the locale files fill in as the languages are
// written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_clipboard_log_copy.title': 'Copy Logs',
    'action_clipboard_log_copy.category': 'Developer',
    'action_clipboard_log_copy.tooltip': 'Copy logs to clipboard',
  },
};
