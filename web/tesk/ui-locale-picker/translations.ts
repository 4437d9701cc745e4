// The language modal's title and the feedback line (followed by the maker's address, when
// the build has one).
export const translations: Record<string, Record<string, string>> = {
  en: { 'ui_locale_picker.title': 'Select language', 'ui_locale_picker.feedback': 'Send translation feedback to' },
  fr: {
    'ui_locale_picker.title': 'Choisir la langue',
    'ui_locale_picker.feedback': 'Envoyez vos remarques sur la traduction à',
  },
  es: {
    'ui_locale_picker.title': 'Seleccionar idioma',
    'ui_locale_picker.feedback': 'Envía comentarios sobre la traducción a',
  },
  de: {
    'ui_locale_picker.title': 'Sprache auswählen',
    'ui_locale_picker.feedback': 'Feedback zur Übersetzung an',
  },
  sv: {
    'ui_locale_picker.title': 'Välj språk',
    'ui_locale_picker.feedback': 'Skicka synpunkter på översättningen till',
  },
  ja: { 'ui_locale_picker.title': '言語を選択', 'ui_locale_picker.feedback': '翻訳に関するご意見はこちらへ：' },
  ko: { 'ui_locale_picker.title': '언어 선택', 'ui_locale_picker.feedback': '번역 의견 보내기:' },
  'zh-Hans': { 'ui_locale_picker.title': '选择语言', 'ui_locale_picker.feedback': '翻译反馈请发送至' },
  'zh-Hant': { 'ui_locale_picker.title': '選擇語言', 'ui_locale_picker.feedback': '翻譯意見請寄至' },
  ru: { 'ui_locale_picker.title': 'Выберите язык', 'ui_locale_picker.feedback': 'Отзывы о переводе отправляйте на' },
  it: {
    'ui_locale_picker.title': 'Seleziona la lingua',
    'ui_locale_picker.feedback': 'Invia commenti sulla traduzione a',
  },
  tr: { 'ui_locale_picker.title': 'Dil seçin', 'ui_locale_picker.feedback': 'Çeviri geri bildirimi için:' },
  'pt-PT': {
    'ui_locale_picker.title': 'Selecionar idioma',
    'ui_locale_picker.feedback': 'Envie comentários sobre a tradução para',
  },
  ar: { 'ui_locale_picker.title': 'اختر اللغة', 'ui_locale_picker.feedback': 'أرسل ملاحظاتك على الترجمة إلى' },
  vi: { 'ui_locale_picker.title': 'Chọn ngôn ngữ', 'ui_locale_picker.feedback': 'Gửi góp ý về bản dịch đến' },
};
