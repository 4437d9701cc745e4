// The rule the catalogue's table is made from: the OKLab grid in steps of 0.04, kept where
// the 8-bit colour lands within 0.02 of its grid point, ordered by hue from 180°, then
// lightness, then chroma. Run by scripts/color-catalog.ts to write catalog-table.ts, and by
// the test that holds the checked-in table to it; the page never runs it.
import { oklabToRgb8, rgb8Hex, rgb8ToOklab } from './oklab.ts';

/** One grid point in hundredths (l 0 … 100, a and b multiples of 4) with its colour. */
export type CatalogRow = readonly [l: number, a: number, b: number, hex: string];

const STEP = 4;
const L_MAX = 100;
const AB_LIMIT = 40;
const MAX_DISTANCE = 0.02;

/** Hue angle in degrees, 0 … 360 (360 never reached). */
export function hueDegrees(a: number, b: number): number {
  const h = (Math.atan2(b, a) * 180) / Math.PI;
  return h < 0 ? h + 360 : h;
}

function orderKey([l, a, b]: CatalogRow): [number, number, number] {
  const hue = a === 0 && b === 0 ? 0 : (hueDegrees(a, b) - 180 + 360) % 360;
  return [hue, l, Math.hypot(a, b)];
}

export function generateCatalogRows(): CatalogRow[] {
  const rows: CatalogRow[] = [];
  for (let l = 0; l <= L_MAX; l += STEP) {
    for (let a = -AB_LIMIT; a <= AB_LIMIT; a += STEP) {
      for (let b = -AB_LIMIT; b <= AB_LIMIT; b += STEP) {
        const point = { l: l / 100, a: a / 100, b: b / 100 };
        const rgb = oklabToRgb8(point);
        const back = rgb8ToOklab(rgb);
        const distance = Math.hypot(back.l - point.l, back.a - point.a, back.b - point.b);
        if (distance < MAX_DISTANCE) rows.push([l, a, b, rgb8Hex(rgb)]);
      }
    }
  }
  const keys = new Map(rows.map((row) => [row, orderKey(row)]));
  return rows.sort((x, y) => {
    const kx = keys.get(x)!;
    const ky = keys.get(y)!;
    return kx[0] - ky[0] || kx[1] - ky[1] || kx[2] - ky[2];
  });
}
