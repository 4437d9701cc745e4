// The texts of the yarn commands. English is written; the locale files fill in as the
// languages are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_yarn.category': 'Yarn',
    'action_tesk_yarn.set_active.title': 'Set Active Color',
    'action_tesk_yarn.set_active.tooltip': 'Set the active yarn color for painting',
    'action_tesk_yarn.rename.title': 'Rename Yarn',
    'action_tesk_yarn.rename.tooltip': 'Rename a yarn in the palette',
    'action_tesk_yarn.set_model.title': 'Set Yarn Properties',
    'action_tesk_yarn.set_model.tooltip': "Set a yarn's physical properties (ply, twist, fibre, grist)",
    'action_tesk_yarn.recolor.title': 'Recolor Yarn',
    'action_tesk_yarn.recolor.tooltip': 'Recolor a yarn (repaints its existing stitches)',
  },
};
