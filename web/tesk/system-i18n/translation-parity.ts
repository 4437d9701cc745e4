// The rules every language's tables keep against English: the same keys, no empty text, the
// English placeholders in every text, plural groups with exactly the language's categories,
// and no text left as its English copy unless the language keeps that text on purpose.
// A fault names plug-in, locale and key.
import { KNOWN_LOCALES } from './locales.ts';
import type { TranslationTable } from './i18n-types.ts';

export type ParityFaultKind = 'missing' | 'extra' | 'empty' | 'placeholders' | 'plural' | 'english-copy';

export interface ParityFault {
  plugin: string;
  locale: string;
  key: string;
  kind: ParityFaultKind;
  message: string;
}

export interface PluginI18n {
  name: string;
  i18n: Record<string, TranslationTable>;
}

const CLDR_CATEGORIES = new Set(['zero', 'one', 'two', 'few', 'many', 'other']);

/** The plural categories each language's tables carry. Where the browser answers another
 *  category (French "many"), the lookup falls back to "<key>.other". */
export const PLURAL_CATEGORIES: Readonly<Record<string, readonly string[]>> = Object.freeze({
  en: ['one', 'other'],
  ...Object.fromEntries(['de', 'fr', 'es', 'sv', 'it', 'tr', 'pt-PT'].map((code) => [code, ['one', 'other']])),
  ...Object.fromEntries(['ko', 'ja', 'zh-Hans', 'zh-Hant', 'vi'].map((code) => [code, ['other']])),
  ru: ['one', 'few', 'many', 'other'],
  ar: ['zero', 'one', 'two', 'few', 'many', 'other'],
});

/** Plural categories that stand for one number only, where a text may name the number in words
 *  and leave out {count} (Arabic writes "one row" and "two rows" without the digit). */
const EXACT_CATEGORIES: Readonly<Record<string, readonly string[]>> = Object.freeze({ ar: ['zero', 'one', 'two'] });

const PLACEHOLDER = /\{([A-Za-z0-9_.-]+)\}/g;

function placeholders(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)].map((match) => match[1]!);
}

const sortedUnique = (names: string[]) => [...new Set(names)].sort();

/** The English plural groups: base key to the English text of "<base>.other". A group of
 *  "<key>.<x>" keys is plural when all its suffixes are plural categories; otherwise it is a
 *  select group, whose keys every language copies as they are. */
function pluralGroups(english: TranslationTable): Map<string, string> {
  const suffixes = new Map<string, string[]>();
  for (const key of Object.keys(english)) {
    const dot = key.lastIndexOf('.');
    if (dot < 0) continue;
    const base = key.slice(0, dot);
    suffixes.set(base, [...(suffixes.get(base) ?? []), key.slice(dot + 1)]);
  }
  const groups = new Map<string, string>();
  for (const [base, names] of suffixes) {
    if (names.includes('other') && names.every((name) => CLDR_CATEGORIES.has(name)))
      groups.set(base, english[`${base}.other`]!);
  }
  return groups;
}

/** The keys a locale's table must hold, each with the English text it answers to. */
function expectedKeys(english: TranslationTable, locale: string): Map<string, string> {
  const groups = pluralGroups(english);
  const expected = new Map<string, string>();
  for (const [key, text] of Object.entries(english)) {
    const dot = key.lastIndexOf('.');
    if (!groups.has(key.slice(0, dot))) expected.set(key, text);
  }
  for (const [base, other] of groups) {
    for (const category of PLURAL_CATEGORIES[locale] ?? ['other'])
      expected.set(`${base}.${category}`, english[`${base}.${category}`] ?? other);
  }
  return expected;
}

/**
 * The faults of every non-English table against English. `kept` lists, per locale, the English
 * texts that language keeps as they are (abbreviations, units, borrowed words).
 */
export function translationParity(
  plugins: readonly PluginI18n[],
  kept: Readonly<Record<string, readonly string[]>> = {},
  locales: readonly string[] = KNOWN_LOCALES.filter((code) => code !== 'en'),
): ParityFault[] {
  const faults: ParityFault[] = [];
  for (const { name: plugin, i18n } of plugins) {
    const english = i18n.en ?? {};
    const groups = pluralGroups(english);
    for (const locale of locales) {
      const table = i18n[locale] ?? {};
      const expected = expectedKeys(english, locale);
      const keptTexts = new Set(kept[locale] ?? []);
      const fault = (key: string, kind: ParityFaultKind, detail: string) =>
        faults.push({ plugin, locale, key, kind, message: `${plugin} ${locale} "${key}": ${detail}` });
      for (const [key, englishText] of expected) {
        const text = table[key];
        if (text === undefined) {
          fault(key, 'missing', 'has no text.');
          continue;
        }
        if (text.trim() === '') {
          fault(key, 'empty', 'is empty.');
          continue;
        }
        const category = groups.has(key.slice(0, key.lastIndexOf('.'))) ? key.slice(key.lastIndexOf('.') + 1) : null;
        const countInWords = category !== null && (EXACT_CATEGORIES[locale] ?? []).includes(category);
        const want = sortedUnique(placeholders(englishText)).filter((name) => !(countInWords && name === 'count'));
        if (countInWords && placeholders(text).includes('count')) want.push('count');
        want.sort();
        const have = sortedUnique(placeholders(text));
        if (want.join() !== have.join())
          fault(key, 'placeholders', `holds {${have.join('}, {')}} where English holds {${want.join('}, {')}}.`);
        else if (want.includes('brand') && placeholders(text).filter((name) => name === 'brand').length !== 1)
          fault(key, 'placeholders', 'must hold {brand} exactly once.');
        if (text === englishText && !keptTexts.has(englishText))
          fault(key, 'english-copy', 'is the English text; list it as kept in the glossary if that is intended.');
      }
      for (const key of Object.keys(table)) {
        if (expected.has(key)) continue;
        const dot = key.lastIndexOf('.');
        if (groups.has(key.slice(0, dot)))
          fault(
            key,
            'plural',
            `is not a plural category of ${locale} (${(PLURAL_CATEGORIES[locale] ?? []).join(', ')}).`,
          );
        else fault(key, 'extra', 'is not an English key.');
      }
    }
  }
  return faults;
}
