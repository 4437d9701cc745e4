// What each plug-in's translation tables still lack: per plug-in and locale, the English keys
// that have no text there yet (those fall back to English), and any key a table holds that
// English does not (a fault: the tables must hold the same keys). A plural key carries its own
// language's categories: "<key>.few" in Russian is no fault where English has "<key>.other".
import { KNOWN_LOCALES } from './api.ts';

export interface CoverageRow {
  plugin: string;
  locale: string;
  missing: string[];
  extra: string[];
}

export interface TranslatedManifest {
  name: string;
  i18n?: Record<string, Record<string, string>>;
}

const PLURAL_CATEGORIES = ['zero', 'one', 'two', 'few', 'many', 'other'];

function isPluralFormOf(key: string, english: ReadonlySet<string>): boolean {
  const dot = key.lastIndexOf('.');
  return PLURAL_CATEGORIES.includes(key.slice(dot + 1)) && english.has(`${key.slice(0, dot)}.other`);
}

export function translationCoverage(manifests: readonly TranslatedManifest[]): CoverageRow[] {
  const rows: CoverageRow[] = [];
  for (const { name, i18n } of manifests) {
    if (!i18n) continue;
    const english = Object.keys(i18n.en ?? {});
    const englishSet = new Set(english);
    for (const locale of KNOWN_LOCALES) {
      if (locale === 'en') continue;
      const table = i18n[locale];
      const keys = new Set(Object.keys(table ?? {}).filter((key) => table?.[key] !== ''));
      const missing = english.filter((key) => !keys.has(key) && !isPluralFormOf(key, englishSet));
      const extra = [...keys].filter((key) => !englishSet.has(key) && !isPluralFormOf(key, englishSet));
      if (missing.length > 0 || extra.length > 0 || !table) rows.push({ plugin: name, locale, missing, extra });
    }
  }
  return rows;
}
