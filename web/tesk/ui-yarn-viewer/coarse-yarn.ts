// A coarser copy of the yarn for the frames a software renderer draws while the picture
// moves: every n-th centre-line point of each rod and always its last one, drawn as round
// tubes of a few sides. A rod keeps its ends, and the segment from one rod's last point to
// the next rod's first stays collapsed (a rod's last point has radius 0). Pure.
import { FRAME_FLOATS } from './yarn-frames.ts';
import type { YarnRod } from './yarn-rod.ts';

// Triangles a moving frame may draw in its one plain draw: on a software rasteriser about
// 30 ms' worth.
export const MOVING_TRIANGLE_BUDGET = 100_000;
// Beyond this many points per kept point the loops of a stitch lose their shape.
export const MAX_COARSE_STRIDE = 4;
// Sides of a coarse tube at least; every ply lobe of the template gives a share of them.
export const COARSE_SIDES = 6;
const TWIST = 9;

/** Samples per template lobe that give the rod with the fewest plies its sides. */
export function coarseSamplesPerLobe(rods: readonly YarnRod[]): number {
  const plies = rods.reduce((m, rod) => Math.min(m, rod.plyCount), Infinity);
  return Number.isFinite(plies) ? Math.ceil(COARSE_SIDES / plies) : COARSE_SIDES;
}

/** Points per kept point so that the coarse yarn stays within the triangle budget. */
export function coarseStride(instances: number, trianglesPerInstance: number): number {
  const stride = Math.ceil((instances * trianglesPerInstance) / MOVING_TRIANGLE_BUDGET);
  return Math.min(MAX_COARSE_STRIDE, Math.max(1, stride));
}

/** The global indices of the points kept, rod after rod. */
export function coarseVertices(rods: readonly YarnRod[], stride: number): Uint32Array {
  if (!(Number.isInteger(stride) && stride > 0))
    throw new Error(`coarse stride must be a positive integer, got ${stride}`);
  const kept: number[] = [];
  for (const rod of rods) {
    if (rod.vertCount <= 0) continue;
    const last = rod.vertCount - 1;
    for (let v = 0; v < last; v += stride) kept.push(rod.vertStart + v);
    kept.push(rod.vertStart + last);
  }
  return Uint32Array.from(kept);
}

// Floats per point in the data textures: 3 texels of frame record, 4 of instance record.
export const COARSE_FRAME_FLOATS = 12;
export const COARSE_RECORD_FLOATS = 16;

/** The records (floats values each) of the kept points, in order, stride values apart. */
export function gatherRecords(
  source: Float32Array<ArrayBufferLike>,
  floats: number,
  kept: Uint32Array,
  out: Float32Array<ArrayBuffer>,
  stride = floats,
): Float32Array<ArrayBuffer> {
  for (let i = 0; i < kept.length; i++) {
    const from = kept[i]! * floats;
    out.set(source.subarray(from, from + floats), i * stride);
  }
  return out;
}

/** The frame records of the kept points without their twist: a coarse segment spans several
 *  points, and the plies it would turn are merged, so the tube's sides stay straight. */
export function gatherCoarseFrames(
  source: Float32Array<ArrayBufferLike>,
  kept: Uint32Array,
  out: Float32Array<ArrayBuffer>,
): Float32Array<ArrayBuffer> {
  gatherRecords(source, FRAME_FLOATS, kept, out, COARSE_FRAME_FLOATS);
  for (let i = 0; i < kept.length; i++) out[i * COARSE_FRAME_FLOATS + TWIST] = 0;
  return out;
}

/** The index list of segments drawn by vertex number: the template's corners of segment s
 *  are numbered from s x corners. */
export function coarseIndices(
  segments: number,
  template: { corners: Float32Array; indices: Uint16Array },
): Uint32Array {
  const corners = template.corners.length / 3;
  const per = template.indices.length;
  const out = new Uint32Array(segments * per);
  for (let s = 0; s < segments; s++) {
    for (let j = 0; j < per; j++) out[s * per + j] = s * corners + template.indices[j]!;
  }
  return out;
}
