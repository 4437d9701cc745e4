// The yarn as OBJ text: one object per curve, each a single polyline, with the vertex colours
// (sRGB, as written) after each vertex's position. Indices count across the whole file.
import { TextParts, exportNumber } from './export-numbers.ts';
import { checkYarnCurves, type YarnCurves } from './yarn-curves.ts';

export interface ObjPolylineObject {
  name: string;
  positions: Float32Array;
  colors: Float32Array;
  // Vertices of each polyline, taken in order from the object's positions.
  polylines: ArrayLike<number>;
}

export const OBJ_COMMENT =
  'Yarn centrelines in metres, one object per yarn; vertex colours are sRGB. OBJ stores no radius.';

function checkObjects(objects: readonly ObjPolylineObject[]): void {
  if (objects.length === 0) throw new Error('obj: no objects');
  for (const object of objects) {
    const { name, positions, colors, polylines } = object;
    if (name === '' || /\s/.test(name)) throw new Error(`obj: object name "${name}" is empty or contains whitespace`);
    const where = `obj "${name}"`;
    if (positions.length === 0 || positions.length % 3 !== 0) {
      throw new Error(`${where}: positions length ${positions.length} is not a positive multiple of 3`);
    }
    const vertices = positions.length / 3;
    if (colors.length !== positions.length)
      throw new Error(`${where}: ${colors.length / 3} colours for ${vertices} vertices`);
    let used = 0;
    for (let i = 0; i < polylines.length; i++) {
      const n = polylines[i]!;
      if (n < 2) throw new Error(`${where}: polyline ${i} has ${n} vertices`);
      used += n;
    }
    if (used !== vertices) throw new Error(`${where}: polylines use ${used} vertices, positions hold ${vertices}`);
  }
}

export function objParts(objects: readonly ObjPolylineObject[]): string[] {
  checkObjects(objects);
  const out = new TextParts();
  const f = (v: number) => exportNumber(v, 'obj');
  out.add(`# ${OBJ_COMMENT}\n`);
  let base = 1;
  for (const { name, positions, colors, polylines } of objects) {
    out.add(`o ${name}\n`);
    for (let i = 0; i < positions.length; i += 3) {
      out.add(
        `v ${f(positions[i]!)} ${f(positions[i + 1]!)} ${f(positions[i + 2]!)} ${f(colors[i]!)} ${f(colors[i + 1]!)} ${f(colors[i + 2]!)}\n`,
      );
    }
    let index = base;
    for (let p = 0; p < polylines.length; p++) {
      let line = 'l';
      for (let k = 0; k < polylines[p]!; k++) line += ` ${index++}`;
      out.add(`${line}\n`);
    }
    base += positions.length / 3;
  }
  return out.finish();
}

/** One object per curve, yarn_1, yarn_2, ..., sharing the yarn's arrays. */
export function yarnObjObjects(yarn: YarnCurves): ObjPolylineObject[] {
  checkYarnCurves(yarn);
  const objects: ObjPolylineObject[] = [];
  let start = 0;
  yarn.curveLengths.forEach((n, c) => {
    objects.push({
      name: `yarn_${c + 1}`,
      positions: yarn.positions.subarray(start * 3, (start + n) * 3),
      colors: yarn.colors.subarray(start * 3, (start + n) * 3),
      polylines: [n],
    });
    start += n;
  });
  return objects;
}

export function exportYarnObj(yarn: YarnCurves): string {
  return objParts(yarnObjObjects(yarn)).join('');
}
