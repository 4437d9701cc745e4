// The yarn palette: building yarns whose model mirrors their id, name and colour, and the
// merge that recolouring into a colour already in the palette causes.
import type { ChartCell, Yarn } from './chart-types.ts';
import { defaultYarnModel, type YarnModel } from './yarn-model.ts';
import { readRowFacts } from './row-facts.ts';

/** A yarn whose model carries its own id, name and colour; no model means the default one. */
export function buildYarn(id: string, name: string, color: string, model?: YarnModel): Yarn {
  return {
    id,
    name,
    color,
    model: model === undefined ? defaultYarnModel(id, name, color) : { ...model, id, name, color },
  };
}

export interface YarnPatch {
  readonly name?: string;
  readonly color?: string;
  readonly model?: YarnModel;
}

export interface PaletteUpdate {
  readonly yarns: readonly Yarn[];
  /** The yarn that left the palette by merging into the updated one. */
  readonly mergedAwayId?: string;
}

/**
 * The palette after updating one yarn (which must be in it). A colour another yarn already
 * has merges the two: the updated yarn keeps its id and place and takes the colour, the given
 * name or model or else the other yarn's, and the other yarn leaves the palette.
 */
export function paletteAfterUpdate(yarns: readonly Yarn[], id: string, patch: YarnPatch): PaletteUpdate {
  const current = yarns.find((y) => y.id === id);
  if (current === undefined) throw new Error(`Unknown yarn id: ${id}`);
  const other = patch.color === undefined ? undefined : yarns.find((y) => y.color === patch.color && y.id !== id);
  if (other !== undefined) {
    const updated = buildYarn(id, patch.name ?? other.name, other.color, patch.model ?? other.model);
    return {
      yarns: yarns.filter((y) => y.id !== other.id).map((y) => (y.id === id ? updated : y)),
      mergedAwayId: other.id,
    };
  }
  const updated = buildYarn(id, patch.name ?? current.name, patch.color ?? current.color, patch.model ?? current.model);
  return { yarns: yarns.map((y) => (y.id === id ? updated : y)) };
}

/** Re-points every stitch cell in one yarn to another, in one pass; only rows that hold one
 *  are written. */
export function repointYarn(
  rows: readonly (readonly ChartCell[])[],
  fromId: string,
  toId: string,
  makeCell: (stitchId: string, yarnId: string) => ChartCell,
  /** The list of a row to write in place (a row that shares its list takes a copy first). */
  writable: (row: number) => ChartCell[],
): void {
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r]!;
    let target: ChartCell[] | undefined;
    for (let c = 0; c < row.length; c++) {
      const cell = row[c]!;
      if (cell.type === 'stitch' && cell.yarnId === fromId) (target ??= writable(r))[c] = makeCell(cell.stitchId, toId);
    }
  }
}

/** Palette yarns named by stitch cells, in order of first appearance (rows from 0, columns
 *  from 0); ids not in the palette are skipped. */
export function yarnsInUse(rows: readonly (readonly ChartCell[])[], yarns: readonly Yarn[]): Yarn[] {
  return yarnsOfRows(
    rows.map((row) => readRowFacts(row).yarnIds),
    yarns,
  );
}

/** The same, from each row's yarn ids in order of first use. */
export function yarnsOfRows(rowYarnIds: readonly (readonly string[])[], yarns: readonly Yarn[]): Yarn[] {
  const byId = new Map(yarns.map((y) => [y.id, y]));
  const seen = new Set<string>();
  const used: Yarn[] = [];
  for (const ids of rowYarnIds) {
    for (const id of ids) {
      if (seen.has(id)) continue;
      seen.add(id);
      const yarn = byId.get(id);
      if (yarn !== undefined) used.push(yarn);
    }
  }
  return used;
}
