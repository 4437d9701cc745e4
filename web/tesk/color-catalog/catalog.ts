// The catalogue's entries and their hue families, built once from the generated table.
import { hueDegrees, type CatalogRow } from './catalog-rule.ts';
import { CATALOG_ROWS } from './catalog-table.ts';

export interface ColorCatalogEntry {
  /** "L<100·l>_<a>_<b>", a part being "0", "n<100·|x|>" or "p<100·x>": "L56_p20_p12". */
  readonly id: string;
  readonly oklab: { readonly l: number; readonly a: number; readonly b: number };
  /** Six lower-case hex digits, no "#". */
  readonly hex: string;
}

export type CatalogFamilyName =
  | 'Gray'
  | 'Rose'
  | 'Red'
  | 'Orange'
  | 'Yellow'
  | 'Green'
  | 'Mint'
  | 'Cyan'
  | 'Blue'
  | 'Indigo'
  | 'Violet'
  | 'Purple'
  | 'Pink';

export interface CatalogColor {
  readonly hex: string;
  readonly family: CatalogFamilyName;
}

export interface CatalogFamily {
  readonly name: CatalogFamilyName;
  readonly colors: readonly CatalogColor[];
  /** A colour of the family shown as its marker, six hex digits. */
  readonly chip: string;
}

/** Families in display order with their chips. */
const FAMILY_CHIPS: readonly (readonly [CatalogFamilyName, string])[] = [
  ['Gray', '747474'],
  ['Rose', 'e46894'],
  ['Red', 'ff001b'],
  ['Orange', 'ff7800'],
  ['Yellow', 'ffe700'],
  ['Green', '91f747'],
  ['Mint', '66f99e'],
  ['Cyan', '6fdaff'],
  ['Blue', '00a0fd'],
  ['Indigo', '364acc'],
  ['Violet', '6b17ff'],
  ['Purple', '9b4ef2'],
  ['Pink', 'fc64b9'],
];

/** Upper hue bounds (exclusive), first match wins; past them the hue is Rose. */
const HUE_BOUNDS: readonly (readonly [number, CatalogFamilyName])[] = [
  [5, 'Rose'],
  [30, 'Red'],
  [90, 'Orange'],
  [120, 'Yellow'],
  [150, 'Green'],
  [180, 'Mint'],
  [240, 'Cyan'],
  [270, 'Blue'],
  [285, 'Indigo'],
  [300, 'Violet'],
  [330, 'Purple'],
  [350, 'Pink'],
  [360, 'Rose'],
];

export function catalogFamilyOf(a: number, b: number): CatalogFamilyName {
  if (Math.hypot(a, b) <= 0.001) return 'Gray';
  const h = hueDegrees(a, b);
  return HUE_BOUNDS.find(([bound]) => h < bound)?.[1] ?? 'Rose';
}

function idPart(hundredths: number): string {
  if (hundredths === 0) return '0';
  return hundredths < 0 ? `n${-hundredths}` : `p${hundredths}`;
}

function entryOf([l, a, b, hex]: CatalogRow): ColorCatalogEntry {
  return { id: `L${l}_${idPart(a)}_${idPart(b)}`, oklab: { l: l / 100, a: a / 100, b: b / 100 }, hex };
}

export const COLOR_CATALOG: readonly ColorCatalogEntry[] = Object.freeze(CATALOG_ROWS.map(entryOf));

function buildFamilies(): CatalogFamily[] {
  const members = new Map<CatalogFamilyName, CatalogColor[]>(FAMILY_CHIPS.map(([name]) => [name, []]));
  for (const entry of COLOR_CATALOG) {
    const family = catalogFamilyOf(entry.oklab.a, entry.oklab.b);
    members.get(family)!.push({ hex: entry.hex, family });
  }
  const families = FAMILY_CHIPS.map(([name, chip]) => ({ name, chip, colors: members.get(name)! })).filter(
    (family) => family.colors.length > 0,
  );
  for (const family of families) {
    if (!family.colors.some((color) => color.hex === family.chip)) {
      throw new Error(`morvale-color-catalog: chip for ${family.name} is not one of its colours`);
    }
  }
  return families;
}

export const CATALOG_FAMILIES: readonly CatalogFamily[] = Object.freeze(buildFamilies());
