// Rods from yarn centre-lines: each curve becomes one rod in its first yarn's physical model
// (plies, twist per chart unit, fibres around a ply), coloured by its colour runs. A run that
// names a yarn the chart lacks is refused. Pure.
import { fibersForDiameter, type Yarn } from '../chart-model/api.ts';
import type { ColorRun as CenterlineRun, YarnCenterlines } from '../engine-tesk-topology/api.ts';
import type { ColorRun, YarnRod } from './yarn-rod.ts';

export const PLAIN_TUBE = Object.freeze({ plyCount: 1, plyOverlap: 1, fibersAroundPly: 2048 });

/** "#rrggbb" as sRGB components 0..1. */
export function hexToRgb(hex: string): [number, number, number] {
  if (!/^#[0-9a-fA-F]{6}$/.test(hex)) throw new Error(`The yarn colour "${hex}" is not a #rrggbb colour.`);
  const n = Number.parseInt(hex.slice(1), 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

export function chartUnitInMetres(gauge: { unit: string } | null | undefined): number {
  if (!gauge) throw new Error('The chart was not ready when its unit was read.');
  return gauge.unit === 'inch' ? 0.0254 : 0.01;
}

export function buildYarnRods(
  centerlines: Pick<YarnCenterlines, 'curveLengths' | 'yarnRadius'>,
  runsPerCurve: readonly (readonly CenterlineRun[])[],
  yarns: readonly Yarn[],
  metresPerUnit: number,
  plainTubes: boolean,
): YarnRod[] {
  const byId = new Map(yarns.map((yarn) => [yarn.id, yarn]));
  const yarnOf = (id: string) => {
    const yarn = byId.get(id);
    if (!yarn) throw new Error(`The yarn refers to a yarn, "${id}", that the chart does not have.`);
    return yarn;
  };
  const unitsPerInch = 0.0254 / metresPerUnit;
  const rods: YarnRod[] = [];
  let start = 0;
  for (let c = 0; c < centerlines.curveLengths.length; c++) {
    const count = centerlines.curveLengths[c]!;
    const runs = runsPerCurve[c] ?? [];
    const first = runs[0];
    if (!first) throw new Error(`The yarn's curve ${c} has no colour.`);
    const model = yarnOf(first.yarnId).model;
    const colorRuns: ColorRun[] = runs.map((run) => {
      const yarn = yarnOf(run.yarnId);
      return { start: run.start, count: run.count, color: hexToRgb(yarn.color), sheen: yarn.model.sheen };
    });
    const plyTwist = (model.twistDirection === 'S' ? model.tpi : -model.tpi) / unitsPerInch;
    if (!(plyTwist !== 0 && Number.isFinite(plyTwist))) throw new Error('plyTwistPerUnit must be non-zero');
    // The fibres' twist relative to their ply. Singles twist at least as hard as the ply
    // (a one-ply yarn exactly as hard), so the signed difference the plies' direction gives is
    // zero or against the ply for most yarns; its size is what the fibre streaks show.
    const fiberTwist = Math.abs(plyTwist - Math.sign(plyTwist) * (model.fiberTpi / unitsPerInch));
    if (!Number.isFinite(fiberTwist)) throw new Error(`fiberTwistPerUnit must be positive, got ${fiberTwist}`);
    const rod: YarnRod = {
      vertStart: start,
      vertCount: count,
      color: colorRuns[0]!.color,
      radius: centerlines.yarnRadius,
      sheen: model.sheen,
      plyCount: model.plyCount,
      plyOverlap: model.plyOverlap,
      plyTwistPerUnit: plyTwist,
      fiberTwistPerUnit: fiberTwist,
      fibersAroundPly: fibersForDiameter(model.fiberDiameterMicron),
      ...(colorRuns.length > 1 ? { colorRuns } : {}),
      ...(plainTubes ? PLAIN_TUBE : {}),
    };
    rods.push(rod);
    start += count;
  }
  return rods;
}
