// What each plug-in's translation tables still lack: per plug-in and locale, the English keys
// that have no text there yet (those fall back to English), and any key a table holds that
// English does not (a fault: the tables must hold the same keys).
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

export function translationCoverage(manifests: readonly TranslatedManifest[]): CoverageRow[] {
  const rows: CoverageRow[] = [];
  for (const { name, i18n } of manifests) {
    if (!i18n) continue;
    const english = Object.keys(i18n.en ?? {});
    for (const locale of KNOWN_LOCALES) {
      if (locale === 'en') continue;
      const table = i18n[locale];
      const keys = new Set(Object.keys(table ?? {}).filter((key) => table?.[key] !== ''));
      const missing = english.filter((key) => !keys.has(key));
      const extra = [...keys].filter((key) => !english.includes(key));
      if (missing.length > 0 || extra.length > 0 || !table) rows.push({ plugin: name, locale, missing, extra });
    }
  }
  return rows;
}
