// The canvas's own texts: the tooltips of the repeat buttons beside the rows.
import type { I18nService, TranslationParams } from '../system-i18n/api.ts';

export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_canvas.repeat_button.add': 'Repeat row {row}: its stitches are worked ×{count} in all',
    'tesk_canvas.repeat_button.clear': 'Remove the repeat of row {row} (worked ×{count} in all)',
  },
};

/** A text in the page's language; English while the translations service is not there. */
export function canvasText(i18n: Pick<I18nService, 't'> | null, key: string, params: TranslationParams): string {
  if (i18n !== null) return i18n.t(key, params);
  const text = translations.en![key] ?? key;
  return text.replace(/\{(\w+)\}/g, (_, name: string) => String(params[name] ?? ''));
}
