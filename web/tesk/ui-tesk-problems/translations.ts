// The problems' texts: every message, the course wording and the badge's labels. English is
// written; the locale files fill in as the languages are written (a key missing there falls
// back to English).
import { CHART_PROBLEMS_STRINGS_EN } from '../chart-problems/api.ts';

export const translations: Record<string, Record<string, string>> = {
  en: { ...CHART_PROBLEMS_STRINGS_EN },
};
