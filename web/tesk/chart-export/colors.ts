// Colour texts of the render model: "#rgb" or "#rrggbb", nothing else, checked wherever a
// colour leaves the model (a yarn colour comes from a loaded file and is untrusted).

export type Rgb = readonly [number, number, number];

const SHORT = /^#([0-9a-fA-F])([0-9a-fA-F])([0-9a-fA-F])$/;
const LONG = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

/** Channels 0 ... 255; the area names who refused the text ("chart-export", ...). */
export function parseHexColor(text: string, area: string): Rgb {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  const short = SHORT.exec(trimmed);
  if (short) return [1, 2, 3].map((i) => parseInt(short[i]!.repeat(2), 16)) as unknown as Rgb;
  const long = LONG.exec(trimmed);
  if (long) return [1, 2, 3].map((i) => parseInt(long[i]!, 16)) as unknown as Rgb;
  throw new Error(`${area}: expected #rgb or #rrggbb color, got ${JSON.stringify(String(text))}`);
}

const hex2 = (n: number) => n.toString(16).padStart(2, '0');

/** Each channel of a moved the fraction t toward b. */
export function mixColor(a: string, b: string, t: number): string {
  const from = parseHexColor(a, 'chart-export');
  const to = parseHexColor(b, 'chart-export');
  return `#${from.map((c, i) => hex2(Math.round(c + (to[i]! - c) * t))).join('')}`;
}
