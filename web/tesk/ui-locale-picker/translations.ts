// The language modal's title and the feedback line (followed by the maker's address, when
// the build has one).
export const translations: Record<string, Record<string, string>> = {
  en: { 'ui_locale_picker.title': 'Select language', 'ui_locale_picker.feedback': 'Send translation feedback to' },
};
