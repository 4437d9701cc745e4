// The texts of the view commands. English is written; the locale files fill in as the
// languages are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_view.category': 'View',
    'action_tesk_view.text_mode.title': 'Text Mode',
    'action_tesk_view.text_mode.tooltip': 'Show stitch abbreviations instead of symbols',
    'action_tesk_view.symbol_style.title': 'Symbol Style',
    'action_tesk_view.symbol_style.tooltip':
      'Choose the knit/purl chart symbols (classic bars or blank-knit / dot-purl)',
    'action_tesk_view.tool_labels.title': 'Tool Labels',
    'action_tesk_view.tool_labels.tooltip': 'Show text labels next to toolbar tools',
    'action_tesk_view.repeat_ghost.title': 'Repeat Ghost',
    'action_tesk_view.repeat_ghost.tooltip': 'Preview the repeat tiled around the chart',
    'action_tesk_view.major_grid_lines.title': 'Major Grid Lines',
    'action_tesk_view.major_grid_lines.tooltip': 'Draw a heavier grid line at the major interval',
    'action_tesk_view.rulers.title': 'Rulers',
    'action_tesk_view.rulers.tooltip': 'Show rulers along the bottom and left edges of the view',
    'action_tesk_view.major_grid_interval.title': 'Major Grid Interval',
    'action_tesk_view.major_grid_interval.tooltip': 'Cells between major grid lines and stitch numbers (2–50)',
    'action_tesk_view.theme.title': 'Canvas Theme',
    'action_tesk_view.theme.tooltip': 'Switch the canvas between light and dark',
  },
};
