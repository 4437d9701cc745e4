// The colour picker's model: HSV (hue in degrees, saturation and value 0 … 1) to and from
// 8-bit RGB, the "#rrggbb" texts it emits, and taking a colour from the host or the hex field
// without losing the hue the user chose when the colour is a grey.
import { rgb8Hex, type Rgb8 } from '../color-catalog/api.ts';

export interface Hsv {
  readonly h: number;
  readonly s: number;
  readonly v: number;
}

/** Below this, saturation or value leave the hue undefined: the previous hue is kept. */
const HUE_KEEP_EPSILON = 0.001;

const HEX_COLOR = /^#?([0-9a-fA-F]{6})$/;

export function hsvToRgb8({ h, s, v }: Hsv): Rgb8 {
  const hue = ((h % 360) + 360) % 360;
  const c = v * s;
  const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = v - c;
  const sector = Math.floor(hue / 60);
  const [r, g, b] =
    sector === 0
      ? [c, x, 0]
      : sector === 1
        ? [x, c, 0]
        : sector === 2
          ? [0, c, x]
          : sector === 3
            ? [0, x, c]
            : sector === 4
              ? [x, 0, c]
              : [c, 0, x];
  return [r, g, b].map((channel) => Math.round((channel + m) * 255)) as unknown as Rgb8;
}

export function rgb8ToHsv([red, green, blue]: Rgb8): Hsv {
  const r = red / 255;
  const g = green / 255;
  const b = blue / 255;
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let h = 0;
  if (d !== 0) {
    if (max === r) h = 60 * (((g - b) / d) % 6);
    else if (max === g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : d / max, v: max };
}

/** "#rrggbb", lower-case. */
export function hsvToHex(hsv: Hsv): string {
  return `#${rgb8Hex(hsvToRgb8(hsv))}`;
}

/** Six hex digits with or without "#", as lower-case "#rrggbb"; anything else is null. */
export function normalizeHexColor(text: string): string | null {
  const match = HEX_COLOR.exec(typeof text === 'string' ? text.trim() : '');
  return match === null ? null : `#${match[1]!.toLowerCase()}`;
}

/**
 * The picker's HSV for a colour given from outside: saturation and value always, the hue only
 * when the colour has one (a grey or black keeps `current`'s hue). A colour that is not six hex
 * digits (a damaged yarn colour from a file) reads as black.
 */
export function hsvFromColor(color: string, current: Hsv): Hsv {
  const hex = normalizeHexColor(color) ?? '#000000';
  const value = parseInt(hex.slice(1), 16);
  const next = rgb8ToHsv([(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff]);
  const hasHue = next.s > HUE_KEEP_EPSILON && next.v > HUE_KEEP_EPSILON;
  return { h: hasHue ? next.h : current.h, s: next.s, v: next.v };
}
