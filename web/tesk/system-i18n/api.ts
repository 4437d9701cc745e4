// I18N@1: the page's user-interface language, the translation tables of every plug-in, text
// lookup with {param} placeholders, plural and select forms, and number and date formatting in
// the current language. Elements read texts through I18nAwareElement or I18nController
// (i18n-element.ts) and draw again when the language changes.
import { KERNEL_I18N } from '../kernel/kernel-services.ts';
import type { ServiceToken } from '../kernel/service-token.ts';

export type { I18nService, TranslationParams } from './i18n-types.ts';
import type { I18nService } from './i18n-types.ts';

export const I18N = KERNEL_I18N as ServiceToken<I18nService>;

// The setting that keeps the chosen language across restarts.
export const LOCALE_SETTING = 'morvale-locale';

export { KNOWN_LOCALES, LOCALE_INFO, type LocaleInfo } from './locales.ts';
export { initialLocale } from './locale-detection.ts';
export { pageLocaleTables } from './locale-tables.ts';

export { I18nAwareElement, I18nController } from './i18n-element.ts';
