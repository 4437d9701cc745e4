// The languages the page can show: their codes, writing direction and picker labels.
export interface LocaleInfo {
  code: string;
  dir: 'ltr' | 'rtl';
  name: string;
  shortLabel: string;
  pickerColumn: 1 | 2 | 3;
}

// In picker order: column by column, top to bottom.
export const LOCALE_INFO: readonly LocaleInfo[] = Object.freeze([
  { code: 'en', dir: 'ltr', name: 'English', shortLabel: 'EN', pickerColumn: 1 },
  { code: 'fr', dir: 'ltr', name: 'Français', shortLabel: 'FR', pickerColumn: 1 },
  { code: 'de', dir: 'ltr', name: 'Deutsch', shortLabel: 'DE', pickerColumn: 1 },
  { code: 'es', dir: 'ltr', name: 'Español', shortLabel: 'ES', pickerColumn: 1 },
  { code: 'it', dir: 'ltr', name: 'Italiano', shortLabel: 'IT', pickerColumn: 1 },
  { code: 'pt-PT', dir: 'ltr', name: 'Português', shortLabel: 'PT', pickerColumn: 2 },
  { code: 'sv', dir: 'ltr', name: 'Svenska', shortLabel: 'SV', pickerColumn: 2 },
  { code: 'ru', dir: 'ltr', name: 'Русский', shortLabel: 'RU', pickerColumn: 2 },
  { code: 'tr', dir: 'ltr', name: 'Türkçe', shortLabel: 'TR', pickerColumn: 2 },
  { code: 'ar', dir: 'rtl', name: 'العربية', shortLabel: 'AR', pickerColumn: 2 },
  { code: 'zh-Hans', dir: 'ltr', name: '简体中文', shortLabel: '简体', pickerColumn: 3 },
  { code: 'zh-Hant', dir: 'ltr', name: '繁體中文', shortLabel: '繁體', pickerColumn: 3 },
  { code: 'ja', dir: 'ltr', name: '日本語', shortLabel: 'JA', pickerColumn: 3 },
  { code: 'ko', dir: 'ltr', name: '한국어', shortLabel: 'KO', pickerColumn: 3 },
  { code: 'vi', dir: 'ltr', name: 'Tiếng Việt', shortLabel: 'VI', pickerColumn: 3 },
] as const);

// The known locales, in the order their tables are registered.
export const KNOWN_LOCALES: readonly string[] = Object.freeze([
  'en',
  'fr',
  'es',
  'de',
  'sv',
  'ja',
  'ko',
  'zh-Hans',
  'zh-Hant',
  'ru',
  'it',
  'tr',
  'pt-PT',
  'ar',
  'vi',
]);

// The list used when the kernel's configuration gives none.
export const FALLBACK_APP_LOCALES: readonly string[] = Object.freeze(['en', 'fr', 'es', 'de', 'sv', 'ja']);

export const FALLBACK_LOCALE = 'en';
