// The argument of `common.locale.set`: one of the supported locale codes, refused in the
// command's own words otherwise.
import { argumentOf } from '../system-command-registry/api.ts';
import { KNOWN_LOCALES } from '../system-i18n/api.ts';

export const LOCALE_ARGUMENT = argumentOf.refusing(
  argumentOf.oneOf(KNOWN_LOCALES),
  (locale) => `common.locale.set: unknown locale "${String(locale)}"`,
);
