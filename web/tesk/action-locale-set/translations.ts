// The texts of the Set Language command. English is written; the locale files fill in as the languages are
// written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_locale_set.title': 'Set Language',
    'action_locale_set.category': 'System',
  },
};
