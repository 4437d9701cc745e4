// Number formatting and {param} interpolation as the page shows them: Arabic keeps Latin
// digits, Spanish groups with a plain blank, and the no-break and thin spaces of the
// platform's formats become plain blanks so texts compare and wrap predictably.
const ODD_SPACES = /[\u00a0\u2009\u202f]/g;

export function formatNumber(locale: string, value: number, options: Intl.NumberFormatOptions = {}): string {
  return formatWith(numberFormat(locale, options), locale, value);
}

function numberFormat(locale: string, options: Intl.NumberFormatOptions): Intl.NumberFormat {
  return new Intl.NumberFormat(locale === 'ar' ? 'ar-u-nu-latn' : locale, options);
}

function formatWith(format: Intl.NumberFormat, locale: string, value: number): string {
  return format
    .formatToParts(value)
    .map((part) => (part.type === 'group' && locale === 'es' ? ' ' : part.value))
    .join('')
    .replace(ODD_SPACES, ' ');
}

/** Formats numbers as formatNumber does, keeping each locale and options' formatter: making
 *  one costs far more than formatting with it, and texts format numbers by the thousand. */
export class NumberFormats {
  private readonly formats = new Map<string, Intl.NumberFormat>();

  format(locale: string, value: number, options: Intl.NumberFormatOptions = {}): string {
    const key = `${locale}\n${JSON.stringify(options)}`;
    let format = this.formats.get(key);
    if (format === undefined) {
      // Options come from code, so the kinds are few; the bound only keeps a mistake small.
      if (this.formats.size >= 64) this.formats.clear();
      this.formats.set(key, (format = numberFormat(locale, options)));
    }
    return formatWith(format, locale, value);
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
