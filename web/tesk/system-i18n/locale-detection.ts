// Picks the application locale that best matches the browser's preferred languages.
import { FALLBACK_LOCALE, KNOWN_LOCALES } from './locales.ts';

interface ParsedLanguage {
  primary: string;
  script: string | null;
}

function parseLanguage(candidate: string): ParsedLanguage {
  const [primary = '', ...subtags] = candidate.split(/[-_]/);
  const explicit = subtags.find((tag) => /^[a-z]{4}$/.test(tag));
  if (explicit) return { primary, script: explicit };
  if (primary === 'zh')
    return { primary, script: subtags.some((tag) => ['tw', 'hk', 'mo'].includes(tag)) ? 'hant' : 'hans' };
  return { primary, script: null };
}

function matchOne(candidate: string, appLocales: readonly string[]): string | undefined {
  const { primary, script } = parseLanguage(candidate);
  const lower = (code: string) => code.toLowerCase();
  if (script) {
    const withScript = appLocales.find((code) => lower(code) === `${primary}-${script}`);
    if (withScript) return withScript;
  }
  return (
    appLocales.find((code) => lower(code) === primary) ??
    appLocales.find((code) => {
      const rest = lower(code).slice(primary.length + 1);
      return lower(code).startsWith(`${primary}-`) && /^[a-z]{2}$/.test(rest);
    })
  );
}

export interface BrowserLanguages {
  languages?: readonly unknown[];
  language?: unknown;
}

// Without a browser the answer is English.
export function detectLocale(navigator: BrowserLanguages | undefined, appLocales: readonly string[]): string {
  if (!navigator) return FALLBACK_LOCALE;
  const listed = navigator.languages && navigator.languages.length > 0 ? navigator.languages : [navigator.language];
  for (const entry of listed) {
    if (typeof entry !== 'string' || entry.trim() === '') continue;
    const match = matchOne(entry.trim().toLowerCase(), appLocales);
    if (match) return match;
  }
  return FALLBACK_LOCALE;
}

/** The page's starting language: the first of the given choices (the system configuration's
 *  language, the stored setting) that is a known application locale, else the browser's. The
 *  translation plug-in and the start code, which fetches that language's texts, share it. */
export function initialLocale(
  choices: readonly unknown[],
  navigator: BrowserLanguages | undefined,
  appLocales: readonly string[],
): string {
  const acceptable = (code: unknown): code is string =>
    typeof code === 'string' && KNOWN_LOCALES.includes(code) && appLocales.includes(code);
  return choices.find(acceptable) ?? detectLocale(navigator, appLocales);
}
