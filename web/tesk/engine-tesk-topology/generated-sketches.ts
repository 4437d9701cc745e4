// The generated sketch families: Christmas-tree increases, the multi-stitch decreases and the
// brioche four-stitch decrease, built from their formulas.
import { strand } from './base-sketches.ts';
import { findCrossings } from './crossings.ts';
import { round4 } from './numbers.ts';
import type { OverRule, Point2, Strand, TangleTemplate } from './tangle-types.ts';

/** Christmas-tree increase over one loop making n + 1 loops (n = 2 or 6). */
export function christmasTree(n: number): TangleTemplate {
  const i = n / 2;
  const r = n - 1;
  const t = n + 1;
  const step = 0.5 / r;
  const s = 0.32 * step;
  const strands: Strand[] = [
    strand('C0a', 'b0.l', `t${i}.l`, [0.42, 0.25], [(i + 0.3) / t, 0.7]),
    strand('C0b', `t${i}.r`, 'b0.r', [(i + 0.7) / t, 0.7], [0.58, 0.25]),
    strand('S2', `t${n}.r`, 'R', [0.925, 0.475], [0.85, 0.15], [0.2, 0.1], [0.175, 0.05], [0.9, 0.075]),
  ];
  const order: number[] = [];
  for (let p = 0; p < i; p++) order.push(n - p, p);
  for (let p = 0; p < r; p++) {
    const even = p % 2 === 0;
    const leg = even ? 'l' : 'r';
    const u0 = even ? 0.3 : 0.7;
    const m = (order[p + 1]! + u0) / t;
    const M = (order[p]! + u0) / t;
    const g = 0.16 + p * step;
    const k = 0.35 + (r === 1 ? 0 : (0.075 * p) / (r - 1));
    const f = 1 - k;
    const points: Point2[] = even
      ? [
          [Math.min(m + 0.04, k - 0.04), g + 2 * s],
          [k, g],
          [f, g],
          [f, g + s],
          [k, g + s],
          [k, g + 2 * s],
          [f, g + 2 * s],
          [Math.max(M - 0.04, f + 0.04), g + 3 * s],
        ]
      : [
          [Math.max(m - 0.04, f + 0.04), g + 3 * s],
          [f, g],
          [k, g],
          [k, g + s],
          [f, g + s],
          [f, g + 2 * s],
          [k, g + 2 * s],
          [Math.min(M + 0.04, k - 0.04), g + 3 * s],
        ];
    strands.push(strand(`S${p + 3}`, `t${order[p + 1]}.${leg}`, `t${order[p]}.${leg}`, ...points));
  }
  strands.push(strand(`S${n + 2}`, 'L', `t${i - 1}.r`, [0.5 + 0.5 / t, 0.825]));
  const draft: TangleTemplate = { consumes: 1, produces: t, strands, overs: [] };
  return { ...draft, overs: christmasTreeRules(draft, n) };
}

function christmasTreeRules(sketch: TangleTemplate, n: number): OverRule[] {
  const ids = sketch.strands.map((x) => x.id);
  const { crossings } = findCrossings(sketch);
  const groups = new Map<string, typeof crossings>();
  for (const c of crossings) {
    const [a, b] = c.aStrand <= c.bStrand ? [c.aStrand, c.bStrand] : [c.bStrand, c.aStrand];
    const key = `${a}:${b}`;
    groups.set(key, [...(groups.get(key) ?? []), c]);
  }
  const tail = `S${n + 2}`;
  const rulesOut: OverRule[] = [];
  for (const [key, group] of groups) {
    const [ai, bi] = key.split(':').map(Number) as [number, number];
    const a = ids[ai]!;
    const b = ids[bi]!;
    // Rule indices follow the pair's crossing order along its first strand.
    const ordered = [...group].sort((p, q) => p.aAt - q.aAt || p.bAt - q.bAt);
    const [lo, hi] = a <= b ? [a, b] : [b, a];
    const push = (c: (typeof group)[number], firstOnTop: boolean) => {
      const index = ordered.indexOf(c);
      const overId = firstOnTop ? a : b;
      rulesOut.push({ a: lo, b: hi, index, over: overId === lo ? 'a' : 'b' });
    };
    if (a.startsWith('C')) {
      const byV = [...group].sort((p, q) => p.v - q.v);
      const wanted = b === 'S2' || b === tail ? 2 : 3;
      if (byV.length !== wanted) throw new Error(`CTI${n}: invalid wrap around ${a} by ${b}`);
      const topAt = wanted === 2 ? 0 : 1;
      byV.forEach((c, k) => push(c, k === topAt));
    } else {
      if (a !== tail && b !== tail) throw new Error(`CTI${n}: unexpected crossing between ${a} and ${b}`);
      for (const c of group) push(c, true);
    }
  }
  return rulesOut;
}

/** Multi-stitch decrease over n loops (3, 5 or 7). */
export function multiStitchDecrease(n: number): TangleTemplate {
  const c = (n - 1) / 2;
  const order: number[] = [];
  for (let k = 1; k <= c; k++) order.push(c - k, c + k);
  const strands: Strand[] = [];
  for (let k = 0; k < n; k++) {
    let points: Point2[];
    if (k === c) {
      points = [
        [0.43, 0.12],
        [0.425, 0.65],
        [0.575, 0.65],
        [0.57, 0.12],
      ];
    } else if (n === 3) {
      points =
        k === 0
          ? [
              [0.1, 0.06],
              [0.1, 0.15],
              [0.4, 0.2],
              [0.6, 0.175],
              [0.6, 0.075],
              [0.4, 0.075],
              [7 / 30, 0.06],
            ]
          : [
              [23 / 30, 0.06],
              [0.6, 0.275],
              [0.4, 0.325],
              [0.4, 0.4],
              [0.6, 0.4],
              [0.9, 0.215],
              [0.9, 0.06],
            ];
    } else {
      const h = n === 5 ? 0.075 : 0.05;
      const p = (0.475 - 0.075 - h) / (n - 2);
      const d = 0.075 + order.indexOf(k) * p;
      const e = d + h;
      const u = (k + 0.3) / n;
      const w = (k + 0.7) / n;
      points =
        k < c
          ? [
              [u, 0.06],
              [Math.max(u, 0.2), e - 0.4 * h],
              [0.4, e],
              [0.6, e - 0.2 * h],
              [0.6, d],
              [0.4, d],
              [w, 0.06],
            ]
          : [
              [u, 0.06],
              [0.6, d],
              [0.4, d + (n === 7 ? 0 : 0.4) * h],
              [0.4, e],
              [0.6, e],
              [Math.min(w, 0.8), d - 0.48 * h],
              [w, 0.06],
            ];
    }
    strands.push(strand(`C${k}`, `b${k}.l`, `b${k}.r`, ...points));
  }
  strands.push(strand('W0', 'L', 't0.l', [0.2, 0.58], [0.45, 0.6], [0.425, 0.8]));
  strands.push(strand('W1', 't0.r', 'R', [0.575, 0.8], [0.55, 0.6], [0.8, 0.58]));
  const overs: OverRule[] = [];
  const pair = (a: string, b: string, list: ('a' | 'b')[]) =>
    list.forEach((over, index) => overs.push({ a, b, index, over }));
  const centre = `C${c}`;
  for (let k = 0; k < c; k++) pair(`C${k}`, centre, ['b', 'b', 'a', 'a']);
  for (let k = c + 1; k < n; k++) pair(centre, `C${k}`, ['b', 'a', 'a', 'b']);
  pair(centre, 'W0', ['b', 'a']);
  pair(centre, 'W1', ['a', 'b']);
  if (n === 7) {
    for (const [j, k] of [
      [0, 1],
      [2, 4],
      [5, 6],
    ] as const) {
      const later = order.indexOf(k) > order.indexOf(j) ? 'b' : 'a';
      pair(`C${j}`, `C${k}`, [later, later]);
    }
  }
  return { consumes: n, produces: 1, strands, overs };
}

/** Rounds the corners of a polyline and resamples it; returns the interior points. */
export function smoothCorners(points: readonly Point2[], radius: number, spacing: number): Point2[] {
  const rounded: Point2[] = [points[0]!];
  for (let i = 1; i + 1 < points.length; i++) {
    const p = points[i - 1]!;
    const d = points[i]!;
    const h = points[i + 1]!;
    const lp = Math.hypot(p[0] - d[0], p[1] - d[1]);
    const lh = Math.hypot(h[0] - d[0], h[1] - d[1]);
    const r = Math.min(radius, 0.45 * lp, 0.45 * lh);
    for (let k = 0; k <= 8; k++) {
      const theta = (k * Math.PI) / 16;
      const a = (r * (1 - Math.sin(theta))) / lp;
      const b = (r * (1 - Math.cos(theta))) / lh;
      rounded.push([d[0] + (p[0] - d[0]) * a + (h[0] - d[0]) * b, d[1] + (p[1] - d[1]) * a + (h[1] - d[1]) * b]);
    }
  }
  rounded.push(points[points.length - 1]!);
  const arc = [0];
  for (let i = 1; i < rounded.length; i++) {
    arc.push(arc[i - 1]! + Math.hypot(rounded[i]![0] - rounded[i - 1]![0], rounded[i]![1] - rounded[i - 1]![1]));
  }
  const length = arc[arc.length - 1]!;
  const n = Math.max(2, Math.round(length / spacing));
  const out: Point2[] = [];
  let k = 0;
  for (let i = 1; i < n; i++) {
    const s = (length * i) / n;
    while (k < rounded.length - 2 && arc[k + 1]! < s) k++;
    const span = arc[k + 1]! - arc[k]!;
    const f = span > 0 ? (s - arc[k]!) / span : 0;
    const a = rounded[k]!;
    const b = rounded[k + 1]!;
    out.push([round4(a[0] + (b[0] - a[0]) * f), round4(a[1] + (b[1] - a[1]) * f)]);
  }
  return out;
}

/** Brioche four-stitch decrease: five loops into one. */
export function briocheFourStitchDecrease(): TangleTemplate {
  const w = [0.63, 0.52, 0.4, 0.46, 0.58];
  const b = [0.225, 0.095, 0, 0.14, 0.18];
  const x = [0.8, 0.615, 0.57, 0.385, 0.2];
  const strands: Strand[] = [];
  for (let k = 0; k < 5; k++) {
    const x0 = (k + 0.3) / 5;
    const x1 = (k + 0.7) / 5;
    const wk = w[k]!;
    const bk = b[k]!;
    const xk = x[k]!;
    let path: Point2[];
    let points: Point2[];
    if (k === 2) {
      path = [
        [x0, 0],
        [0.455, 0.1],
        [0.43, 0.24],
        [0.43, 0.4],
        [0.57, 0.4],
        [0.57, 0.24],
        [0.545, 0.1],
        [x1, 0],
      ];
      points = smoothCorners(path, 0.06, 0.035);
    } else {
      path =
        k < 2
          ? [
              [x0, 0],
              [x0, wk],
              [xk, wk],
              [xk, bk],
              [x1, bk],
              [x1, 0],
            ]
          : [
              [x0, 0],
              [x0, bk],
              [xk, bk],
              [xk, wk],
              [x1, wk],
              [x1, 0],
            ];
      points = smoothCorners(path, 0.045, 0.04);
    }
    strands.push(strand(`C${k}`, `b${k}.l`, `b${k}.r`, ...points));
  }
  strands.push(
    strand(
      'W0',
      'L',
      't0.l',
      ...smoothCorners(
        [
          [0, 0.3],
          [0.47, 0.3],
          [0.47, 0.7],
          [0.3, 1],
        ],
        0.05,
        0.06,
      ),
    ),
  );
  strands.push(
    strand(
      'W1',
      't0.r',
      'R',
      ...smoothCorners(
        [
          [0.7, 1],
          [0.53, 0.7],
          [0.53, 0.3],
          [1, 0.3],
        ],
        0.05,
        0.06,
      ),
    ),
  );
  // Rules for the crossings the drawing has: W0 a, b and W1 b, a with every loop; between two
  // loops the one first in the stacking order lies on top.
  const draft: TangleTemplate = { consumes: 5, produces: 1, doubledOffset: 0.02, strands, overs: [] };
  const stacking = ['C2', 'C4', 'C0', 'C3', 'C1'];
  const counts = new Map<string, number>();
  for (const c of findCrossings(draft).crossings) {
    const a = strands[c.aStrand]!.id;
    const b = strands[c.bStrand]!.id;
    const [lo, hi] = a <= b ? [a, b] : [b, a];
    const key = `${lo}|${hi}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const overs: OverRule[] = [];
  for (const [key, count] of counts) {
    const [a = '', b = ''] = key.split('|');
    for (let index = 0; index < count; index++) {
      let over: 'a' | 'b';
      if (b === 'W0') over = index % 2 === 0 ? 'a' : 'b';
      else if (b === 'W1') over = index % 2 === 0 ? 'b' : 'a';
      else over = stacking.indexOf(a) < stacking.indexOf(b) ? 'a' : 'b';
      overs.push({ a, b, index, over });
    }
  }
  return { ...draft, overs };
}
