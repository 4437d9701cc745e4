// The command palette's texts.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'ui_command_palette.show.title': 'Show Command Palette',
    'ui_command_palette.show.category': 'View',
    'ui_command_palette.placeholder': 'Type a command',
    'ui_command_palette.choice.on': 'On',
    'ui_command_palette.choice.off': 'Off',
  },
};
