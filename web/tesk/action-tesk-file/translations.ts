// The file commands' own texts (the open-failure texts live with the document lifecycle, which
// the gallery load shares). English is written; the locale files fill in as the languages are
// written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_file.save_failed': 'The chart was not saved: {reason}',
    'tesk_file.save_in_progress': 'A save is already in progress.',
  },
};
