// The argument of `common.locale.set`: one of the supported locale codes, refused in the
// command's own words otherwise.
import { argumentOf } from '../system-command-registry/api.ts';
import { KNOWN_LOCALES, LOCALE_INFO } from '../system-i18n/api.ts';

// Each language by its own name, as the language picker shows it.
const NAMES = Object.fromEntries(LOCALE_INFO.map((info) => [info.code, info.name]));

export const LOCALE_ARGUMENT = argumentOf.refusing(
  argumentOf.oneOf(KNOWN_LOCALES, { labels: NAMES }),
  (locale) => `common.locale.set: unknown locale "${String(locale)}"`,
);
