// The modal's texts and those of its toggle command.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'ui_additional_plugins_modal.command.title': 'Additional Plugins',
    'ui_additional_plugins_modal.command.category': 'View',
    'ui_additional_plugins_modal.command.tooltip': 'Additional plugins',
    'ui_additional_plugins_modal.empty': 'No additional plugins available.',
    'ui_additional_plugins_modal.plugins': 'Plugins',
  },
};
