// The local database's texts. English is written; the locale files fill in as the languages
// are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'local_db.settings_not_saved':
      '[Settings] Your settings are not being saved right now, so changes will be lost when you close this page. Morvale keeps trying; if this message stays, free some disk space or reload, and email {email} if it continues.',
    'local_db.settings_not_saved_no_email':
      '[Settings] Your settings are not being saved right now, so changes will be lost when you close this page. Morvale keeps trying; if this message stays, free some disk space or reload.',
    'local_db.upgrade_blocked':
      'Local DB upgrade blocked by another tab/session. Please close other tabs or clear site data.',
  },
};
