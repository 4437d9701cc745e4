// A translation source over fixed tables, for tests of contribution points: the current
// locale first, then English.
import type { ManifestTextSource } from '../contribution-entries.ts';

export function fakeTexts(tables: Record<string, Record<string, string>>, locale = 'en'): ManifestTextSource {
  return {
    hasKey: (key, inLocale = locale) => tables[inLocale]?.[key] !== undefined,
    t: (key) => tables[locale]?.[key] ?? tables.en?.[key] ?? key,
  };
}
