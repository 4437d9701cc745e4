// Closed tubes around the yarn's curves: rings of S vertices around each point, oriented by
// rotation-minimising frames (double reflection), joined by side quads and closed by flat
// caps. Every triangle faces outwards. The arrays are sized from the counts before any
// vertex is written.
import { checkYarnCurves, type TriangleMesh, type YarnCurves } from './yarn-curves.ts';

export const TUBE_SIDES = [6, 8, 12] as const;

export function tubeMeshCounts(
  yarn: Pick<YarnCurves, 'curveLengths'>,
  sides: number,
): { vertices: number; triangles: number } {
  let vertices = 0;
  let triangles = 0;
  for (let c = 0; c < yarn.curveLengths.length; c++) {
    const n = yarn.curveLengths[c]!;
    vertices += n * sides + 2 * (sides + 1);
    triangles += (n - 1) * sides * 2 + 2 * sides;
  }
  return { vertices, triangles };
}

type Vec = [number, number, number];

function normalise(v: Vec, what: () => string): Vec {
  const length = Math.hypot(v[0], v[1], v[2]);
  if (!(length > 0) || !Number.isFinite(length)) throw new Error(`tube mesh: zero-length ${what()}`);
  return [v[0] / length, v[1] / length, v[2] / length];
}

const dot = (a: ArrayLike<number>, b: ArrayLike<number>) => a[0]! * b[0]! + a[1]! * b[1]! + a[2]! * b[2]!;
const reflect = (v: Vec, u: Vec, cu: number): Vec => {
  const k = (2 / cu) * dot(u, v);
  return [v[0] - k * u[0], v[1] - k * u[1], v[2] - k * u[2]];
};

export function buildTubeMesh(yarn: YarnCurves, sides: number): TriangleMesh {
  checkYarnCurves(yarn);
  if (!Number.isInteger(sides) || sides < 3) throw new Error(`tube mesh: ${sides} is not a side count`);
  const counts = tubeMeshCounts(yarn, sides);
  const positions = new Float32Array(counts.vertices * 3);
  const normals = new Float32Array(counts.vertices * 3);
  const colors = new Float32Array(counts.vertices * 3);
  const indices = new Uint32Array(counts.triangles * 3);
  const cos = new Float64Array(sides);
  const sin = new Float64Array(sides);
  for (let j = 0; j < sides; j++) {
    cos[j] = Math.cos((2 * Math.PI * j) / sides);
    sin[j] = Math.sin((2 * Math.PI * j) / sides);
  }
  let longest = 0;
  for (const n of yarn.curveLengths) longest = Math.max(longest, n);
  // Per point of the current curve: tangent, frame normal and binormal (tangent x normal).
  const tangents = new Float64Array(longest * 3);
  const frames = new Float64Array(longest * 3);
  const binormals = new Float64Array(longest * 3);
  const src = yarn.positions;
  const srcColors = yarn.colors;
  let v = 0;
  let t3 = 0;
  // A vertex at point p (of the yarn) + d x radius, with the normal n.
  const vertex = (
    p: number,
    dx: number,
    dy: number,
    dz: number,
    radius: number,
    nx: number,
    ny: number,
    nz: number,
  ) => {
    const o = v * 3;
    positions[o] = src[p * 3]! + dx * radius;
    positions[o + 1] = src[p * 3 + 1]! + dy * radius;
    positions[o + 2] = src[p * 3 + 2]! + dz * radius;
    normals[o] = nx;
    normals[o + 1] = ny;
    normals[o + 2] = nz;
    colors[o] = srcColors[p * 3]!;
    colors[o + 1] = srcColors[p * 3 + 1]!;
    colors[o + 2] = srcColors[p * 3 + 2]!;
    v++;
  };
  const triangle = (a: number, b: number, c: number) => {
    indices[t3++] = a;
    indices[t3++] = b;
    indices[t3++] = c;
  };
  let start = 0;
  for (let c = 0; c < yarn.curveLengths.length; c++) {
    const n = yarn.curveLengths[c]!;
    const radius = yarn.radii[c]!;
    const x = (i: number): Vec => [src[(start + i) * 3]!, src[(start + i) * 3 + 1]!, src[(start + i) * 3 + 2]!];
    for (let i = 0; i < n; i++) {
      const a = x(Math.min(i + 1, n - 1));
      const b = x(Math.max(i - 1, 0));
      tangents.set(
        normalise([a[0] - b[0], a[1] - b[1], a[2] - b[2]], () => `tangent at point ${i} of curve ${c}`),
        i * 3,
      );
    }
    const t0: Vec = [tangents[0]!, tangents[1]!, tangents[2]!];
    const ax = Math.abs(t0[0]);
    const ay = Math.abs(t0[1]);
    const az = Math.abs(t0[2]);
    const axis: Vec = ax <= ay && ax <= az ? [1, 0, 0] : ay <= az ? [0, 1, 0] : [0, 0, 1];
    const along = dot(axis, t0);
    frames.set(
      normalise(
        [axis[0] - along * t0[0], axis[1] - along * t0[1], axis[2] - along * t0[2]],
        () => 'initial frame normal',
      ),
      0,
    );
    for (let i = 0; i < n - 1; i++) {
      const xi = x(i);
      const xj = x(i + 1);
      const u: Vec = [xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]];
      const cu = dot(u, u);
      if (!(cu > 0)) throw new Error(`tube mesh: coincident points ${i} and ${i + 1} on curve ${c}`);
      const rL = reflect([frames[i * 3]!, frames[i * 3 + 1]!, frames[i * 3 + 2]!], u, cu);
      const tL = reflect([tangents[i * 3]!, tangents[i * 3 + 1]!, tangents[i * 3 + 2]!], u, cu);
      const tn: Vec = [tangents[i * 3 + 3]!, tangents[i * 3 + 4]!, tangents[i * 3 + 5]!];
      const w: Vec = [tn[0] - tL[0], tn[1] - tL[1], tn[2] - tL[2]];
      const cw = dot(w, w);
      const r = cw > 1e-20 ? reflect(rL, w, cw) : rL;
      const k = dot(r, tn);
      frames.set(
        normalise(
          [r[0] - k * tn[0], r[1] - k * tn[1], r[2] - k * tn[2]],
          () => `frame normal at point ${i + 1} of curve ${c}`,
        ),
        i * 3 + 3,
      );
    }
    for (let i = 0; i < n; i++) {
      const o = i * 3;
      binormals[o] = tangents[o + 1]! * frames[o + 2]! - tangents[o + 2]! * frames[o + 1]!;
      binormals[o + 1] = tangents[o + 2]! * frames[o]! - tangents[o]! * frames[o + 2]!;
      binormals[o + 2] = tangents[o]! * frames[o + 1]! - tangents[o + 1]! * frames[o]!;
    }
    // The ring direction d = cos r + sin b at point i, side j, as a vertex with normal d (a ring)
    // or with the cap's normal.
    const ringVertex = (i: number, j: number, capNormal: Vec | null) => {
      const o = i * 3;
      const dx = cos[j]! * frames[o]! + sin[j]! * binormals[o]!;
      const dy = cos[j]! * frames[o + 1]! + sin[j]! * binormals[o + 1]!;
      const dz = cos[j]! * frames[o + 2]! + sin[j]! * binormals[o + 2]!;
      if (capNormal) vertex(start + i, dx, dy, dz, radius, capNormal[0], capNormal[1], capNormal[2]);
      else vertex(start + i, dx, dy, dz, radius, dx, dy, dz);
    };
    const first = v;
    for (let i = 0; i < n; i++) for (let j = 0; j < sides; j++) ringVertex(i, j, null);
    for (let i = 0; i < n - 1; i++) {
      for (let j = 0; j < sides; j++) {
        const a = first + i * sides + j;
        const b = first + i * sides + ((j + 1) % sides);
        triangle(a, b, a + sides);
        triangle(b, b + sides, a + sides);
      }
    }
    for (const end of [0, n - 1]) {
      const o = end * 3;
      const sign = end === 0 ? -1 : 1;
      const normal: Vec = [sign * tangents[o]!, sign * tangents[o + 1]!, sign * tangents[o + 2]!];
      const centre = v;
      vertex(start + end, 0, 0, 0, 0, normal[0], normal[1], normal[2]);
      for (let j = 0; j < sides; j++) ringVertex(end, j, normal);
      for (let j = 0; j < sides; j++) {
        const rim = centre + 1 + j;
        const next = centre + 1 + ((j + 1) % sides);
        if (end === 0) triangle(centre, next, rim);
        else triangle(centre, rim, next);
      }
    }
    start += n;
  }
  if (v !== counts.vertices || t3 !== counts.triangles * 3) {
    throw new Error('tube mesh: emitted counts disagree with tubeMeshCounts');
  }
  return { positions, normals, colors, indices };
}
