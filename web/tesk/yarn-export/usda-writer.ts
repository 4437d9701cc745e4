// The yarn as USD text: one stage whose default prim holds BasisCurves prims of linear,
// open curves with per-point widths and linear-light display colours.
import { TextParts, exportNumber, srgbToLinear } from './export-numbers.ts';
import { checkYarnCurves, type YarnCurves } from './yarn-curves.ts';

export interface UsdCurvesPrim {
  name: string;
  points: Float32Array;
  curveVertexCounts: Uint32Array;
  // One width per point.
  widths: Float32Array;
  // Linear r, g, b per point.
  colors: Float32Array;
}

export interface UsdStage {
  defaultPrim: string;
  metersPerUnit: number;
  curves: UsdCurvesPrim[];
}

const PRIM_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

function checkStage(stage: UsdStage): void {
  const names = [stage.defaultPrim, ...stage.curves.map((prim) => prim.name)];
  for (const name of names) if (!PRIM_NAME.test(name)) throw new Error(`usda: "${name}" is not a valid prim name`);
  if (!(stage.metersPerUnit > 0)) throw new Error(`usda: metersPerUnit ${stage.metersPerUnit} is not positive`);
  if (stage.curves.length === 0) throw new Error('usda: no curves');
  if (new Set(names).size !== names.length) throw new Error('usda: duplicate prim names');
  for (const prim of stage.curves) {
    const where = `usda "${prim.name}"`;
    const n = prim.points.length;
    if (n === 0 || n % 3 !== 0) throw new Error(`${where}: points length ${n} is not a positive multiple of 3`);
    const points = n / 3;
    let sum = 0;
    prim.curveVertexCounts.forEach((count, i) => {
      if (count < 2) throw new Error(`${where}: curve ${i} has ${count} vertices`);
      sum += count;
    });
    if (sum !== points) throw new Error(`${where}: curveVertexCounts sum to ${sum}, points hold ${points}`);
    if (prim.widths.length !== points) throw new Error(`${where}: ${prim.widths.length} widths for ${points} points`);
    if (prim.colors.length !== n) throw new Error(`${where}: ${prim.colors.length / 3} colours for ${points} points`);
  }
}

function tuples(out: TextParts, values: Float32Array): void {
  for (let i = 0; i < values.length; i += 3) {
    out.add(
      `${i === 0 ? '' : ', '}(${exportNumber(values[i]!, 'usda')}, ${exportNumber(values[i + 1]!, 'usda')}, ${exportNumber(values[i + 2]!, 'usda')})`,
    );
  }
}

function extent(prim: UsdCurvesPrim): string {
  const low = [Infinity, Infinity, Infinity];
  const high = [-Infinity, -Infinity, -Infinity];
  const { points, widths } = prim;
  for (let p = 0; p < widths.length; p++) {
    const half = widths[p]! / 2;
    for (let k = 0; k < 3; k++) {
      const v = points[p * 3 + k]!;
      low[k] = Math.min(low[k]!, v - half);
      high[k] = Math.max(high[k]!, v + half);
    }
  }
  const f = (v: number) => exportNumber(v, 'usda');
  return `[(${f(low[0]!)}, ${f(low[1]!)}, ${f(low[2]!)}), (${f(high[0]!)}, ${f(high[1]!)}, ${f(high[2]!)})]`;
}

/** The stage's text as parts, in order. */
export function usdaParts(stage: UsdStage): string[] {
  checkStage(stage);
  const out = new TextParts();
  out.add(
    `#usda 1.0\n(\n    defaultPrim = "${stage.defaultPrim}"\n    metersPerUnit = ${exportNumber(stage.metersPerUnit, 'usda')}\n    upAxis = "Y"\n)\n\ndef Xform "${stage.defaultPrim}"\n{\n`,
  );
  for (const prim of stage.curves) {
    out.add(`    def BasisCurves "${prim.name}"\n    {\n`);
    out.add('        uniform token type = "linear"\n        uniform token wrap = "nonperiodic"\n');
    out.add(`        int[] curveVertexCounts = [${Array.from(prim.curveVertexCounts).join(', ')}]\n`);
    out.add('        point3f[] points = [');
    tuples(out, prim.points);
    out.add(']\n');
    out.add(`        float3[] extent = ${extent(prim)}\n`);
    out.add('        float[] widths = [');
    for (let i = 0; i < prim.widths.length; i++)
      out.add(`${i === 0 ? '' : ', '}${exportNumber(prim.widths[i]!, 'usda')}`);
    out.add('] (\n            interpolation = "vertex"\n        )\n');
    out.add('        color3f[] primvars:displayColor = [');
    tuples(out, prim.colors);
    out.add('] (\n            interpolation = "vertex"\n        )\n    }\n');
  }
  out.add('}\n');
  return out.finish();
}

/** The yarn's stage: default prim "Yarn" holding the curves prim "Centrelines". */
export function yarnUsdStage(yarn: YarnCurves): UsdStage {
  checkYarnCurves(yarn);
  const points = yarn.positions.length / 3;
  const widths = new Float32Array(points);
  let p = 0;
  yarn.curveLengths.forEach((n, c) => {
    widths.fill(2 * yarn.radii[c]!, p, p + n);
    p += n;
  });
  const colors = new Float32Array(yarn.colors.length);
  for (let i = 0; i < colors.length; i++) colors[i] = srgbToLinear(yarn.colors[i]!);
  return {
    defaultPrim: 'Yarn',
    metersPerUnit: 1,
    curves: [{ name: 'Centrelines', points: yarn.positions, curveVertexCounts: yarn.curveLengths, widths, colors }],
  };
}

export function exportYarnUsda(yarn: YarnCurves): string {
  return usdaParts(yarnUsdStage(yarn)).join('');
}
