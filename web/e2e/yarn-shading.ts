// The yarn shading model evaluated in TypeScript for one pixel: the middle of a plain round
// tube seen square on, so the surface normal is the view direction, fibre streaks are gone
// and occlusion is off. The page tests compare the drawn pixel with it.
import { GROUND_FILL, SKY_FILL, YARN_LIGHT_DIR } from '../tesk/ui-yarn-viewer/shading-glsl.ts';

type V = [number, number, number];
const dot = (a: V, b: V) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const norm = (a: V): V => {
  const l = Math.hypot(...a);
  return [a[0] / l, a[1] / l, a[2] / l];
};
const mix = (a: number, b: number, t: number) => a + (b - a) * t;
const mix3 = (a: readonly number[], b: readonly number[], t: number): V => [
  mix(a[0]!, b[0]!, t),
  mix(a[1]!, b[1]!, t),
  mix(a[2]!, b[2]!, t),
];
const toLinear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const toSrgb = (c: number) => {
  const x = Math.min(1, Math.max(0, c));
  return x < 0.0031308 ? x * 12.92 : 1.055 * x ** (1 / 2.4) - 0.055;
};

// The neutral tone map (compression from 0.76, desaturation 0.15).
function toneMap(color: V): V {
  const start = 0.8 - 0.04;
  const x = Math.min(...color);
  const offset = x < 0.08 ? x - 6.25 * x * x : 0.04;
  let c = color.map((v) => v - offset) as V;
  const peak = Math.max(...c);
  if (peak < start) return c;
  const d = 1 - start;
  const newPeak = 1 - (d * d) / (peak + d - start);
  c = c.map((v) => (v * newPeak) / peak) as V;
  const g = 1 - 1 / (0.15 * (peak - newPeak) + 1);
  return c.map((v) => mix(v, newPeak, g)) as V;
}

/** sRGB bytes of a tube's middle pixel, seen from direction `view` (unit, surface to eye). */
export function tubeCentreColour(hex: string, sheen: number, view: V): V {
  const n = Number.parseInt(hex.slice(1), 16);
  const albedo = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((c) => toLinear(c / 255));
  const l = norm([...YARN_LIGHT_DIR] as V);
  const nrm = view;
  const NoL = Math.max(dot(nrm, l), 0);
  const NoV = Math.max(dot(nrm, view), 0);
  const rough = mix(0.7, 0.28, sheen);
  const h = norm([l[0] + view[0], l[1] + view[1], l[2] + view[2]]);
  const NoH = Math.max(dot(nrm, h), 0);
  const VoH = Math.max(dot(view, h), 0);
  const a = rough * rough;
  const dd = NoH * NoH * (a * a - 1) + 1;
  const D = (a * a) / (Math.PI * dd * dd);
  const k = a / 2;
  const G = (NoL / (NoL * (1 - k) + k)) * (NoV / (NoV * (1 - k) + k));
  const F = 0.04 + 0.96 * (1 - VoH) ** 5;
  const spec = (3 * D * G * F) / (4 * NoV + 0.0001);
  const Fr = 0.04 + (Math.max(1 - rough, 0.04) - 0.04) * (1 - NoV) ** 5;
  // The reflection of the view about a normal equal to it is the view itself.
  const env = mix3(GROUND_FILL, SKY_FILL, view[2] * 0.5 + 0.5).map((v) => v * Fr * 0.5);
  const hemi = mix3(GROUND_FILL, SKY_FILL, nrm[2] * 0.5 + 0.5);
  const linear = albedo.map((c, i) => c * (hemi[i]! + NoL * 0.7) + spec + env[i]!) as V;
  return toneMap(linear).map((c) => toSrgb(c) * 255) as V;
}
