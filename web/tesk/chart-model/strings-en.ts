// English texts of the chart model's translation keys, generated from the stitch records so
// that a name is written once. The chart-state plug-in's manifest carries this table (and the
// other locales' tables with the same keys).
import { BUILTIN_STITCHES } from './builtin-stitches.ts';
import type { Translate } from './stitch-types.ts';

const CABLE_WORDING: Record<string, string> = {
  'tesk_stitch.cable.plain.lc': 'Cable {id}',
  'tesk_stitch.cable.plain.rc': 'Cable {id}',
  'tesk_stitch.cable.travel.lc': 'Cable {id} (travel)',
  'tesk_stitch.cable.travel.rc': 'Cable {id} (travel)',
  'tesk_stitch.cable.mixed.lc': 'Cable {id} (mixed)',
  'tesk_stitch.cable.mixed.rc': 'Cable {id} (mixed)',
};

const YARN_NAMES: Record<string, string> = {
  'tesk_chart.yarn.first': 'Yarn A',
  'tesk_chart.yarn.numbered': 'Yarn {n}',
  'tesk_chart.yarn.recovered': 'Recovered',
};

export const CHART_MODEL_STRINGS_EN: Readonly<Record<string, string>> = Object.freeze({
  ...Object.fromEntries(BUILTIN_STITCHES.map((s) => [`tesk_stitch.name.${s.id}`, s.name])),
  ...CABLE_WORDING,
  ...YARN_NAMES,
});

/** Fills `{name}` placeholders; an unknown placeholder stays as written. */
export function interpolate(text: string, params?: Record<string, string | number>): string {
  if (params === undefined) return text;
  return text.replace(/\{([A-Za-z0-9_.-]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  );
}

/** A translator over a flat table that answers the key itself when the table lacks it. */
export function tableTranslate(table: Readonly<Record<string, string>>): Translate {
  return (key, params) => interpolate(table[key] ?? key, params);
}

/** The English translator of the chart model, for tests and for use before the page's
 *  translation service is available. */
export const translateEnglish: Translate = tableTranslate(CHART_MODEL_STRINGS_EN);
