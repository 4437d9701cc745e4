// The texts of the tracker commands. English is written; the locale files fill in as the
// languages are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_tracker.category': 'Tracker',
    'action_tesk_tracker.set_enabled.title': 'Tracker',
    'action_tesk_tracker.set_enabled.tooltip': 'Enable or disable the row/stitch tracker',
    'action_tesk_tracker.step.title': 'Step Tracker',
    'action_tesk_tracker.step.tooltip': 'Advance the tracker by a row, stitch, or group',
    'action_tesk_tracker.reset.title': 'Reset Tracker',
    'action_tesk_tracker.reset.tooltip': 'Reset the tracker to row 1',
  },
};
