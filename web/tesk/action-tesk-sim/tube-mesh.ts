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

const dot = (a: Vec, b: Vec) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: Vec, b: Vec): Vec => [
  a[1] * b[2] - a[2] * b[1],
  a[2] * b[0] - a[0] * b[2],
  a[0] * b[1] - a[1] * b[0],
];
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
  const src = yarn.positions;
  let v = 0;
  let t3 = 0;
  const vertex = (p: Vec, n: Vec, point: number) => {
    positions.set(p, v * 3);
    normals.set(n, v * 3);
    colors[v * 3] = yarn.colors[point * 3]!;
    colors[v * 3 + 1] = yarn.colors[point * 3 + 1]!;
    colors[v * 3 + 2] = yarn.colors[point * 3 + 2]!;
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
    const tangents: Vec[] = [];
    for (let i = 0; i < n; i++) {
      const a = x(Math.min(i + 1, n - 1));
      const b = x(Math.max(i - 1, 0));
      tangents.push(normalise([a[0] - b[0], a[1] - b[1], a[2] - b[2]], () => `tangent at point ${i} of curve ${c}`));
    }
    const t0 = tangents[0]!;
    const ax = Math.abs(t0[0]);
    const ay = Math.abs(t0[1]);
    const az = Math.abs(t0[2]);
    const axis: Vec = ax <= ay && ax <= az ? [1, 0, 0] : ay <= az ? [0, 1, 0] : [0, 0, 1];
    const along = dot(axis, t0);
    const frames: Vec[] = [
      normalise(
        [axis[0] - along * t0[0], axis[1] - along * t0[1], axis[2] - along * t0[2]],
        () => 'initial frame normal',
      ),
    ];
    for (let i = 0; i < n - 1; i++) {
      const xi = x(i);
      const xj = x(i + 1);
      const u: Vec = [xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]];
      const cu = dot(u, u);
      if (!(cu > 0)) throw new Error(`tube mesh: coincident points ${i} and ${i + 1} on curve ${c}`);
      const rL = reflect(frames[i]!, u, cu);
      const tL = reflect(tangents[i]!, u, cu);
      const tn = tangents[i + 1]!;
      const w: Vec = [tn[0] - tL[0], tn[1] - tL[1], tn[2] - tL[2]];
      const cw = dot(w, w);
      const r = cw > 1e-20 ? reflect(rL, w, cw) : rL;
      const k = dot(r, tn);
      frames.push(
        normalise(
          [r[0] - k * tn[0], r[1] - k * tn[1], r[2] - k * tn[2]],
          () => `frame normal at point ${i + 1} of curve ${c}`,
        ),
      );
    }
    const direction = (i: number, j: number): Vec => {
      const r = frames[i]!;
      const b = cross(tangents[i]!, r);
      return [cos[j]! * r[0] + sin[j]! * b[0], cos[j]! * r[1] + sin[j]! * b[1], cos[j]! * r[2] + sin[j]! * b[2]];
    };
    const first = v;
    for (let i = 0; i < n; i++) {
      const p = x(i);
      for (let j = 0; j < sides; j++) {
        const d = direction(i, j);
        vertex([p[0] + d[0] * radius, p[1] + d[1] * radius, p[2] + d[2] * radius], d, start + i);
      }
    }
    for (let i = 0; i < n - 1; i++) {
      for (let j = 0; j < sides; j++) {
        const a = first + i * sides + j;
        const b = first + i * sides + ((j + 1) % sides);
        triangle(a, b, a + sides);
        triangle(b, b + sides, a + sides);
      }
    }
    for (const end of [0, n - 1]) {
      const p = x(end);
      const t = tangents[end]!;
      const normal: Vec = end === 0 ? [-t[0], -t[1], -t[2]] : t;
      const centre = v;
      vertex(p, normal, start + end);
      for (let j = 0; j < sides; j++) {
        const d = direction(end, j);
        vertex([p[0] + d[0] * radius, p[1] + d[1] * radius, p[2] + d[2] * radius], normal, start + end);
      }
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
