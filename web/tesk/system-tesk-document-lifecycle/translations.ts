// The open-failure texts, shared by every open a user starts (the file commands and the
// gallery load), the reasons of a file refused for its size among them. English is written;
// the locale files fill in as the languages are written (a key missing there falls back to
// English).
import { REFUSAL_TEXTS, refusalKey, type RefusalCode } from '../workers/api.ts';

export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_file.open_busy': 'The chart is busy. Finish your current edit and try again.',
    'tesk_file.open_newer':
      'This chart was saved by a newer version of Morvale Tesk. Reload the page to update, then open it again.',
    'tesk_file.rollback_failed':
      'Opening failed and the chart could not be put back exactly as it was, so it may be incomplete. Check it and use Save to keep a copy.',
    'tesk_file.open_failed': 'This file could not be opened. It may not be a Tesk chart, or it may be damaged.',
    // Why a file was refused for its size, as the refusal's own sentence says it.
    ...Object.fromEntries(Object.entries(REFUSAL_TEXTS).map(([code, text]) => [refusalKey(code as RefusalCode), text])),
  },
};
