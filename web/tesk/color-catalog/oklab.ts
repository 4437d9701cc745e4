// OKLab and sRGB: the standard matrices and the sRGB transfer function, in both directions.

export interface Oklab {
  readonly l: number;
  readonly a: number;
  readonly b: number;
}

/** Three bytes 0-255. */
export type Rgb8 = readonly [number, number, number];

function encodeSrgb(linear: number): number {
  const x = Math.min(1, Math.max(0, linear));
  return x <= 0.0031308 ? 12.92 * x : 1.055 * x ** (1 / 2.4) - 0.055;
}

function decodeSrgb(encoded: number): number {
  return encoded <= 0.04045 ? encoded / 12.92 : ((encoded + 0.055) / 1.055) ** 2.4;
}

/** The 8-bit sRGB colour of an OKLab point, each linear channel clipped to 0 … 1. */
export function oklabToRgb8({ l: L, a, b }: Oklab): Rgb8 {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const red = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const green = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const blue = -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s;
  return [red, green, blue].map((channel) => Math.round(encodeSrgb(channel) * 255)) as unknown as Rgb8;
}

/** The OKLab value of an 8-bit sRGB colour. */
export function rgb8ToOklab([red8, green8, blue8]: Rgb8): Oklab {
  const r = decodeSrgb(red8 / 255);
  const g = decodeSrgb(green8 / 255);
  const bl = decodeSrgb(blue8 / 255);
  const l = Math.cbrt(0.4122214708 * r + 0.536306995 * g + 0.0514459929 * bl);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * bl);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * bl);
  return {
    l: 0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    a: 1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    b: 0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s,
  };
}

/** Six lower-case hex digits, no "#". */
export function rgb8Hex(rgb: Rgb8): string {
  return rgb.map((byte) => byte.toString(16).padStart(2, '0')).join('');
}
