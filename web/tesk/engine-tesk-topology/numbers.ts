// Number wording of the engine's messages and rounding of template data.

/** The shortest plain decimal that reads back to the same value: no exponent, whole numbers
 *  without a fraction, "NaN", "inf", "-inf". */
export function plainNumber(value: number): string {
  if (Number.isNaN(value)) return 'NaN';
  if (value === Infinity) return 'inf';
  if (value === -Infinity) return '-inf';
  const text = String(value);
  if (!/e/i.test(text)) return text;
  const [mantissa = '', exponentText = '0'] = text.toLowerCase().split('e');
  const exponent = Number(exponentText);
  const negative = mantissa.startsWith('-');
  const digits = mantissa.replace('-', '').replace('.', '');
  const pointAt = (mantissa.replace('-', '').indexOf('.') + 1 || mantissa.replace('-', '').length + 1) - 1;
  const position = pointAt + exponent;
  let out: string;
  if (position <= 0) out = `0.${'0'.repeat(-position)}${digits}`;
  else if (position >= digits.length) out = digits + '0'.repeat(position - digits.length);
  else out = `${digits.slice(0, position)}.${digits.slice(position)}`;
  return negative ? `-${out}` : out;
}

export function round4(value: number): number {
  return Math.round(value * 1e4) / 1e4;
}

export function round6(value: number): number {
  return Math.round(value * 1e6) / 1e6;
}

export function fixed3(value: number): string {
  return value.toFixed(3);
}
