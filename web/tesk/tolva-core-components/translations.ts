// The design system's own texts (a dialog's close button, a select's name, prompt and search
// field), which the plug-in hands to the elements in the page's language.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tolva.close_dialog': 'Close modal',
    'tolva.select_label': 'Select',
    'tolva.select_placeholder': 'Select an option',
    'tolva.options_label': 'Options',
    'tolva.search_placeholder': 'Search...',
  },
};
