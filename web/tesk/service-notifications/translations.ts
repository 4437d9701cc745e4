// The notification service's texts. English is written; the locale files fill in as the
// languages are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'service_notifications.autosave_reminder': 'Remember to save your work!',
    'service_notifications.save_now': 'Save Now',
  },
};
