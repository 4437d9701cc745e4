// The texts of the canvas commands. English is written; the other tables fill in as the
// languages are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_canvas.category_view': 'View',
    'action_tesk_canvas.reset_view.title': 'Reset View',
    'action_tesk_canvas.reset_view.tooltip': 'Recenter the chart in the viewport',
  },
  fr: {},
  es: {},
  de: {},
  sv: {},
  ja: {},
  ko: {},
  'zh-Hans': {},
  'zh-Hant': {},
  ru: {},
  it: {},
  tr: {},
  'pt-PT': {},
  ar: {},
  vi: {},
};
