// The start dialog's texts, the dated announcements among them (newest first; a new entry adds
// its key here and its date in announcements.ts).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'ui_start.title.welcome_back': 'Welcome back to {brand}',
    'ui_start.tagline': 'A modern knitting chart editor',
    'ui_start.btn.get_started': 'Get Started',
    'ui_start.label.quick_actions': 'Quick Actions',
    'ui_start.btn.new_project': 'New Chart',
    'ui_start.btn.open_file': 'Open Chart',
    'ui_start.label.settings': 'Quick Settings',
    'ui_start.setting.measure_in': 'I measure in',
    'ui_start.units.imperial': 'Imperial',
    'ui_start.units.metric': 'Metric',
    'ui_start.setting.notate_with': 'I notate knits & purls with',
    'ui_start.symbols.classic': 'Bars',
    'ui_start.symbols.v2': 'Blank + dot',
    'ui_start.card.announcements': 'Announcements',
    'ui_start.announcement.new': 'NEW',
    'ui_start.announcement.text.2026_10_03':
      'New increases and decreases: CTI2/4/6, kfbf and pfbf, kbf and pbf, and MSD3/5/7. Try them out!',
    'ui_start.announcement.text.2026_09_05': 'The Quick Start tutorial is now out on YouTube.',
    'ui_start.announcement.tutorial_link': 'Watch the tutorial',
    'ui_start.announcement.text.2026_08_21':
      'Cable fixes: resolved issues with crossings and re-calibrated cable yarn lengths.',
    'ui_start.announcement.text.2026_08_13':
      "The 3D yarn simulation's accuracy has been improved and the visual rendering has been revamped.",
    'ui_start.announcement.text.2026_08_07':
      'New cable system: place preset or custom cable crossings directly on your chart.',
  },
};
