// The value forms of a PDF file: numbers, text strings, dates and hexadecimal codes. Every
// number a PDF of ours holds goes through formatPdfNumber, so files never carry exponents or
// long fractions that some readers reject.

const TWO_POW_53 = 2 ** 53;

/** At most three decimals, no exponent, no trailing zeros or point; "-0" never appears. */
export function formatPdfNumber(value: number): string {
  if (!Number.isFinite(value)) throw new Error(`PDF export: expected finite number, got ${value}`);
  const t = Math.round(value * 1000);
  if (t === 0) return '0';
  if (Math.abs(t) >= TWO_POW_53) return plainHuge(value);
  if (t % 1000 === 0) return String(t / 1000);
  const magnitude = Math.abs(t);
  const whole = Math.floor(magnitude / 1000);
  const fraction = String(magnitude % 1000)
    .padStart(3, '0')
    .replace(/0+$/, '');
  return `${t < 0 ? '-' : ''}${whole}.${fraction}`;
}

// Past the exactly representable range thousandths carry no information: print the value
// itself, never in exponent form.
function plainHuge(value: number): string {
  if (Math.abs(value) < 1e21) return value.toFixed(3).replace(/\.?0+$/, '');
  return BigInt(Math.round(value)).toString();
}

export function hex4(value: number): string {
  return value.toString(16).toUpperCase().padStart(4, '0');
}

/** The UTF-16 form with byte-order mark, written in hexadecimal: no text can break out of it. */
export function pdfTextString(text: string): string {
  let out = '<FEFF';
  for (let i = 0; i < text.length; i++) out += hex4(text.charCodeAt(i));
  return `${out}>`;
}

/** Every UTF-16 code unit of a text as four hexadecimal digits (ToUnicode targets). */
export function utf16Hex(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i++) out += hex4(text.charCodeAt(i));
  return out;
}

const two = (n: number) => String(n).padStart(2, '0');

/** "(D:YYYYMMDDHHmmSS+00'00')" in UTC. */
export function pdfDate(date: Date): string {
  if (!Number.isFinite(date.getTime())) throw new Error('PDF export: invalid date');
  return (
    `(D:${String(date.getUTCFullYear()).padStart(4, '0')}${two(date.getUTCMonth() + 1)}${two(date.getUTCDate())}` +
    `${two(date.getUTCHours())}${two(date.getUTCMinutes())}${two(date.getUTCSeconds())}+00'00')`
  );
}

export interface PdfInfo {
  readonly title?: string;
  readonly author?: string;
  readonly subject?: string;
  readonly creator?: string;
  readonly producer?: string;
  readonly creationDate?: Date;
}

export function pdfInfoDictionary(info: PdfInfo): string {
  const entries: string[] = [];
  if (info.title !== undefined) entries.push(`/Title ${pdfTextString(info.title)}`);
  if (info.author !== undefined) entries.push(`/Author ${pdfTextString(info.author)}`);
  if (info.subject !== undefined) entries.push(`/Subject ${pdfTextString(info.subject)}`);
  if (info.creator !== undefined) entries.push(`/Creator ${pdfTextString(info.creator)}`);
  if (info.producer !== undefined) entries.push(`/Producer ${pdfTextString(info.producer)}`);
  if (info.creationDate !== undefined) entries.push(`/CreationDate ${pdfDate(info.creationDate)}`);
  return `<< ${entries.join(' ')} >>`;
}

const hex8 = (n: number) => (n >>> 0).toString(16).toUpperCase().padStart(8, '0');

/** The file identifier: two 32-bit running hashes over every object's bytes, in number order. */
export function pdfDocumentId(objects: Iterable<Uint8Array>): string {
  let a = 2166136261;
  let b = 16777619;
  for (const bytes of objects) {
    for (let i = 0; i < bytes.length; i++) {
      const v = bytes[i]!;
      a = Math.imul(a ^ v, 16777619) >>> 0;
      b = Math.imul((b + v) >>> 0, 16777619) >>> 0;
    }
  }
  const h = hex8(a) + hex8(b) + hex8(a ^ 2654435769) + hex8(b ^ 2246822507);
  return `[<${h}> <${h}>]`;
}
