// The texts of the canvas commands. English is written; the locale files fill in as the
// languages are written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_tesk_canvas.category_view': 'View',
    'action_tesk_canvas.category_tools': 'Tools',
    'action_tesk_canvas.category_edit': 'Edit',
    'action_tesk_canvas.set_tool.title': 'Set Tool',
    'action_tesk_canvas.set_tool.tooltip': 'Activate a drawing/navigation tool',
    'action_tesk_canvas.set_active_stitch.title': 'Set Active Stitch',
    'action_tesk_canvas.set_active_stitch.tooltip': 'Select the stitch symbol painted by the stitch pen',
    'action_tesk_canvas.draw_commit.title': 'Draw',
    'action_tesk_canvas.draw_commit.tooltip': 'Commit a completed draw/erase/stamp gesture',
    'action_tesk_canvas.reset_view.title': 'Reset View',
    'action_tesk_canvas.reset_view.tooltip': 'Recenter the chart in the viewport',
  },
};
