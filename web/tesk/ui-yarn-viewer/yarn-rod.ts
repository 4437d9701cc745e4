// What the yarn renderer draws: the rods (one per yarn curve) with their ply and fibre
// settings, the ply cross-section profile, the per-rod constants the vertex stage reads, and
// the shared cross-section template (corners and indices) for a lobe count. Pure.
export interface ColorRun {
  start: number;
  count: number;
  color: readonly [number, number, number];
  sheen?: number;
}

export interface YarnRod {
  vertStart: number;
  vertCount: number;
  color: readonly [number, number, number];
  colorRuns?: readonly ColorRun[];
  radius: number;
  sheen: number;
  plyCount: number;
  plyOverlap: number;
  plyTwistPerUnit: number;
  fiberTwistPerUnit: number;
  fibersAroundPly: number;
}

export const MAX_RING_SAMPLES = 32;
export const MIN_RING_SAMPLES = 4;
export const MIN_SAMPLES_PER_LOBE = 4;
// Rods are kept apart in the identity code so an outline finds every rod boundary.
export const ARC_ROD_GAP = 256;
export const ARC_CODE_LIMIT = 2 ** 24;

/** Ring and ply radii as fractions of the yarn radius: the plies sit on the ring and the
 *  envelope has radius 1. */
export function plyProfile(plyCount: number, plyOverlap: number): { ring: number; ply: number } {
  if (!(Number.isInteger(plyCount) && plyCount > 0))
    throw new Error(`plyCount must be a positive integer, got ${plyCount}`);
  if (plyCount === 1) return { ring: 0, ply: 1 };
  if (!(plyOverlap >= 1)) throw new Error(`plyOverlap must be at least 1, got ${plyOverlap}`);
  const i = plyOverlap * Math.sin(Math.PI / plyCount);
  return { ring: 1 / (1 + i), ply: i / (1 + i) };
}

export interface RodConstants {
  ring: number;
  ply: number;
  twistRate: number;
  cosBeta: number;
  sinBeta: number;
  invFiberPeriod: number;
  arcPerRadian: number;
}

export function rodConstants(rod: YarnRod): RodConstants {
  if (!(rod.plyTwistPerUnit !== 0 && Number.isFinite(rod.plyTwistPerUnit))) {
    throw new Error('plyTwistPerUnit must be non-zero');
  }
  const profile = plyProfile(rod.plyCount, rod.plyOverlap);
  const w = 2 * Math.PI * rod.plyTwistPerUnit;
  const r = rod.radius * profile.ring;
  const p = rod.radius * profile.ply;
  const s = Math.sqrt(1 + (w * r) ** 2);
  const beta = Math.atan(2 * Math.PI * p * rod.fiberTwistPerUnit);
  return {
    ring: profile.ring,
    ply: profile.ply,
    twistRate: w,
    cosBeta: Math.cos(beta),
    sinBeta: Math.sin(beta),
    invFiberPeriod: p > 0 ? rod.fibersAroundPly / (2 * Math.PI * p) : 0,
    arcPerRadian: s / w,
  };
}

export function clampRingSamples(n: number): number {
  return Math.min(MAX_RING_SAMPLES, Math.max(MIN_RING_SAMPLES, Math.round(n)));
}

export function samplesPerLobe(ringSamples: number, lobes: number): number {
  return Math.max(MIN_SAMPLES_PER_LOBE, Math.ceil(clampRingSamples(ringSamples) / lobes));
}

export interface CrossSectionTemplate {
  lobes: number;
  samplesPerLobe: number;
  // (lobe, u, end) per corner.
  corners: Float32Array;
  indices: Uint16Array;
}

export function buildTemplate(lobes: number, samples: number): CrossSectionTemplate {
  if (!(Number.isInteger(lobes) && lobes > 0)) throw new Error(`lobeCount must be a positive integer, got ${lobes}`);
  if (!(Number.isInteger(samples) && samples > 0)) {
    throw new Error(`samplesPerLobe must be a positive integer, got ${samples}`);
  }
  const corners = new Float32Array(lobes * (samples + 1) * 2 * 3);
  let o = 0;
  for (let l = 0; l < lobes; l++) {
    for (let c = 0; c <= samples; c++) {
      for (let end = 0; end < 2; end++) {
        corners[o++] = l;
        corners[o++] = c / samples;
        corners[o++] = end;
      }
    }
  }
  const indices = new Uint16Array(lobes * samples * 6);
  let k = 0;
  for (let l = 0; l < lobes; l++) {
    for (let c = 0; c < samples; c++) {
      const p = 2 * (l * (samples + 1) + c);
      const d = 2 * (l * (samples + 1) + c + 1);
      indices.set([p, d, p + 1, d, d + 1, p + 1], k);
      k += 6;
    }
  }
  return { lobes, samplesPerLobe: samples, corners, indices };
}

// 14 floats per vertex: radius; r, g, b, sheen; ring, ply, ply count, twist rate;
// cos beta, sin beta, 1 / fibre period, arc per radian; arc code.
export const INSTANCE_FLOATS = 14;

/** The static per-vertex instance records of all rods. */
export function instanceRecords(rods: readonly YarnRod[], vertexCount: number): Float32Array {
  const out = new Float32Array(vertexCount * INSTANCE_FLOATS);
  rods.forEach((rod, r) => {
    const k = rodConstants(rod);
    const runs = rod.colorRuns ?? [{ start: 0, count: rod.vertCount, color: rod.color }];
    checkRuns(runs, rod.vertCount, r);
    for (const run of runs) {
      for (let v = run.start; v < run.start + run.count; v++) {
        const g = rod.vertStart + v;
        const arc = g + r * ARC_ROD_GAP;
        if (arc >= ARC_CODE_LIMIT) throw new Error(`initMesh: arc-identity code space exhausted (${arc} >= 2^24)`);
        out.set(
          [
            v === rod.vertCount - 1 ? 0 : rod.radius,
            run.color[0],
            run.color[1],
            run.color[2],
            run.sheen ?? rod.sheen,
            k.ring,
            k.ply,
            rod.plyCount,
            k.twistRate,
            k.cosBeta,
            k.sinBeta,
            k.invFiberPeriod,
            k.arcPerRadian,
            arc,
          ],
          g * INSTANCE_FLOATS,
        );
      }
    }
  });
  return out;
}

function checkRuns(runs: readonly { start: number; count: number }[], vertCount: number, r: number): void {
  let next = 0;
  for (const run of runs) {
    if (run.start !== next || !(run.count > 0))
      throw new Error(`initMesh: rod ${r} colorRuns must tile [0, vertCount) in order`);
    next += run.count;
  }
  if (next !== vertCount) throw new Error(`initMesh: rod ${r} colorRuns cover ${next} of ${vertCount} vertices`);
}
