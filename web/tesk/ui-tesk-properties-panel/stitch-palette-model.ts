// What the stitch palette lists, as plain data: its categories in display order with their
// stitches (the common decreases and increases first), the short label under each stitch
// button and whether a stitch has a 3-D preview. No DOM; the element draws from this.
import { resolveStitch, tryParseCableId, type StitchDefinition, type StitchLibrary } from '../chart-model/api.ts';

export const PALETTE_GROUP_IDS = ['recent', 'even', 'decrease', 'increase', 'brioche', 'cable', 'misc'] as const;
export type PaletteGroupId = (typeof PALETTE_GROUP_IDS)[number];

/** The brioche category lists exactly these stitches, in this order. */
export const BRIOCHE_PALETTE_IDS: readonly string[] = Object.freeze([
  'sl1yo',
  'brk',
  'brp',
  'brk2',
  'brp2',
  'brk2tog',
  'brssk',
  'brp2tog',
  'brssp',
  'brk3tog',
  'brsssk',
  'brp3tog',
  'brsssp',
  'brrsldec',
  'brlsldec',
  'brcdd',
  'brcddp',
  'br4stdec',
  'br4stinc',
  'sl2yo',
  'brkyobrk',
]);

/** Shown first in their categories, in this order; the rest follow under a divider. */
export const COMMON_STITCHES: Readonly<Partial<Record<PaletteGroupId, readonly string[]>>> = Object.freeze({
  decrease: ['k2tog', 'ssk', 'p2tog', 'ssp', 'k3tog', 'sssk', 'p3tog', 'sssp', 'cdd', 'cddp', 'sk2p'],
  increase: ['yo', 'm1l', 'm1r', 'kfb', 'pfb', 'k1yok1', 'ctrdblinc'],
});

/** The library categories each palette category draws from, in order. */
const SOURCE_CATEGORIES: Readonly<Partial<Record<PaletteGroupId, readonly string[]>>> = {
  even: ['basic', 'twisted'],
  decrease: ['decrease'],
  increase: ['increase'],
  misc: ['turn'],
};

export interface PaletteGroup {
  readonly id: PaletteGroupId;
  /** Recent and Even start with the empty-stitch button. */
  readonly withEmpty: boolean;
  /** The stitches shown (for decreases and increases, the common ones). */
  readonly stitches: readonly StitchDefinition[];
  /** Decreases and increases: the other stitches, shown after a divider. */
  readonly uncommon: readonly StitchDefinition[];
}

function unknownStitch(group: PaletteGroupId, id: string): Error {
  return new Error(`Palette group "${group}" names an unknown stitch: ${id}`);
}

function lookUpAll(group: PaletteGroupId, ids: readonly string[], library: StitchLibrary): StitchDefinition[] {
  return ids.map((id) => {
    const definition = library.get(id);
    if (definition === undefined) throw unknownStitch(group, id);
    return definition;
  });
}

/** Library stitches by category, in library order; cables come from the Cable category's own
 *  presets and builder, so cable-shaped entries are left out. */
function byCategory(library: StitchLibrary): Map<string, StitchDefinition[]> {
  const map = new Map<string, StitchDefinition[]>();
  for (const stitch of library.values()) {
    if (stitch.category === 'cable' && (stitch.id.includes('/') || tryParseCableId(stitch.id) !== null)) continue;
    const list = map.get(stitch.category) ?? [];
    list.push(stitch);
    map.set(stitch.category, list);
  }
  return map;
}

/**
 * The listed categories in display order: Recent, Even and Cable always, the others when they
 * hold a stitch. Recent skips ids the library does not know; the brioche list and the common
 * lists must name library stitches.
 */
export function paletteGroups(library: StitchLibrary, recentIds: readonly string[]): PaletteGroup[] {
  const categories = byCategory(library);
  const brioche = new Set(BRIOCHE_PALETTE_IDS);
  const groups: PaletteGroup[] = [];
  for (const id of PALETTE_GROUP_IDS) {
    let stitches: StitchDefinition[] = [];
    let uncommon: StitchDefinition[] = [];
    if (id === 'recent') {
      stitches = recentIds.flatMap((stitchId) => resolveStitch(stitchId, library) ?? []);
    } else if (id === 'brioche') {
      stitches = lookUpAll(id, BRIOCHE_PALETTE_IDS, library);
    } else if (id !== 'cable') {
      const own = (SOURCE_CATEGORIES[id] ?? [])
        .flatMap((category) => categories.get(category) ?? [])
        .filter((stitch) => !brioche.has(stitch.id));
      const common = COMMON_STITCHES[id];
      if (common === undefined) {
        stitches = own;
      } else {
        stitches = lookUpAll(id, common, library);
        const first = new Set(common);
        uncommon = own.filter((stitch) => !first.has(stitch.id));
      }
    }
    const listed = id === 'recent' || id === 'even' || id === 'cable' || stitches.length + uncommon.length > 0;
    if (listed) groups.push({ id, withEmpty: id === 'recent' || id === 'even', stitches, uncommon });
  }
  return groups;
}

/** The category whose id is the chosen one, else the first listed. */
export function shownGroup(groups: readonly PaletteGroup[], chosen: string): PaletteGroup | undefined {
  return groups.find((group) => group.id === chosen) ?? groups[0];
}

const LABEL_OVERRIDES: Readonly<Record<string, string>> = { bunnyears: 'bun', bunnyearsbk: 'bunbk' };
const KEEPS_BR = new Set(['brk', 'brp', 'brk2', 'brp2']);

/** The label under a stitch button: its abbreviation, shortened for a few long ones. */
export function shortLabel(stitch: Pick<StitchDefinition, 'id' | 'abbreviation' | 'brioche'>): string {
  const label = LABEL_OVERRIDES[stitch.id] ?? stitch.abbreviation;
  return stitch.brioche === true && !KEEPS_BR.has(stitch.id) ? label.replaceAll('br', '') : label;
}

/** Whether the 3-D view can show the stitch: a cable always, bind-off through its left form. */
export function hasPreview(stitchId: string, hasTemplate: (id: string) => boolean): boolean {
  if (stitchId === 'bo') return hasTemplate('bol');
  return hasTemplate(stitchId) || tryParseCableId(stitchId) !== null;
}
