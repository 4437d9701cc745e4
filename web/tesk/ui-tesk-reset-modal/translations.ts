// The reset confirmation's English texts (the other languages: locales/<code>.json).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_reset.title': 'New Chart',
    'tesk_reset.prose':
      'Start a new chart? The current one will be cleared. You can undo this to restore it. Save it first from the Chart File modal if you want to keep it.',
    'tesk_reset.cancel': 'Cancel',
    'tesk_reset.confirm': 'New Chart',
  },
};
