// Number formatting and {param} interpolation as the page shows them: Arabic keeps Latin
// digits, Spanish groups with a plain blank, and the no-break and thin spaces of the
// platform's formats become plain blanks so texts compare and wrap predictably.
const ODD_SPACES = /[\u00a0\u2009\u202f]/g;

/** Formats numbers as the page shows them. Building an Intl.NumberFormat costs far more than
 *  using one, and a language switch formats the numbers of every text on the page, so each
 *  locale and options pair is built once and kept. */
export class NumberFormats {
  private readonly formats = new Map<string, Intl.NumberFormat>();

  format(locale: string, value: number, options: Intl.NumberFormatOptions = {}): string {
    const key = `${locale} ${JSON.stringify(options)}`;
    let format = this.formats.get(key);
    if (format === undefined) {
      format = new Intl.NumberFormat(locale === 'ar' ? 'ar-u-nu-latn' : locale, options);
      this.formats.set(key, format);
    }
    // Only Spanish needs the parts (its group separator); the rest take the plain text.
    const text =
      locale === 'es'
        ? format
            .formatToParts(value)
            .map((part) => (part.type === 'group' ? ' ' : part.value))
            .join('')
        : format.format(value);
    return text.replace(ODD_SPACES, ' ');
  }
}

export function formatDate(locale: string, value: Date | number, options: Intl.DateTimeFormatOptions = {}): string {
  return new Intl.DateTimeFormat(locale, options).format(typeof value === 'number' ? new Date(value) : value);
}

const PLACEHOLDER = /\{([A-Za-z0-9_.-]+)\}/g;

// Without params the text keeps its placeholders.
export function interpolate(
  text: string,
  params: Record<string, unknown> | undefined,
  formatNumberFor: (value: number) => string,
): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (_match, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name) || params[name] === undefined) {
      throw new Error(`system-i18n.interpolate: missing param "${name}"`);
    }
    const value = params[name];
    if (value === null) throw new Error(`system-i18n.interpolate: param "${name}" must not be null`);
    if (typeof value === 'string') return value;
    if (typeof value === 'number') return formatNumberFor(value);
    if (typeof value === 'boolean' || typeof value === 'bigint') return String(value);
    throw new Error(`system-i18n.interpolate: param "${name}" must be a string/number/boolean/bigint`);
  });
}

// Numbers inside texts: grouped only from 10000 up, with up to 20 fraction digits.
export function placeholderNumberOptions(value: number): Intl.NumberFormatOptions {
  return { useGrouping: Math.abs(value) >= 10000, maximumFractionDigits: 20 };
}
