// The chart state's texts: stitch names, cable wording, the yarn names it makes and the
// built-in pattern names. English is written; the locale files fill in as the languages are
// written (a key missing there falls back to English).
import { CHART_MODEL_STRINGS_EN } from '../chart-model/api.ts';
import { PATTERN_STRINGS_EN } from '../stitch-patterns/api.ts';

export const translations: Record<string, Record<string, string>> = {
  en: { ...CHART_MODEL_STRINGS_EN, ...PATTERN_STRINGS_EN },
};
