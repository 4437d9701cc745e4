// Picks the application locale that best matches the browser's preferred languages.
import { FALLBACK_LOCALE } from './api.ts';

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
