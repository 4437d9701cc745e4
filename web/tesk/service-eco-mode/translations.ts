// The texts of eco mode. English is written; the locale files fill in as the languages are
// written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'service_eco_mode.title': 'Eco Mode',
    'service_eco_mode.category': 'System',
    'service_eco_mode.tooltip': 'Toggle Eco Mode',
  },
};
