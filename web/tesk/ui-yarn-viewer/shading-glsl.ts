// The yarn's shading model in GLSL, shared by the yarn's shade pass and the deferred lighting
// pass: sRGB albedo to linear, fibre-relief normal, Kajiya-Kay fibre highlight, GGX specular,
// environment sheen and hemisphere ambient (occlusion on the ambient terms only), then a
// neutral tone map, sRGB encoding and a dither against banding.
export const YARN_LIGHT_DIR = Object.freeze([0.5, 0.7, 1] as const);
export const SKY_FILL = Object.freeze([0.62, 0.64, 0.68] as const);
export const GROUND_FILL = Object.freeze([0.32, 0.29, 0.25] as const);

const vec = (v: readonly number[]) => `vec3(${v.map((x) => x.toFixed(4)).join(', ')})`;

export const SHADING_GLSL = /* glsl */ `
const vec3 LIGHT_DIR = ${vec(YARN_LIGHT_DIR)};
const vec3 SKY_FILL = ${vec(SKY_FILL)};
const vec3 GROUND_FILL = ${vec(GROUND_FILL)};
const float PI = 3.14159265358979;

vec3 srgbToLinear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 linearToSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec3 neutralToneMap(vec3 color) {
  const float startCompression = 0.8 - 0.04;
  const float desaturation = 0.15;
  float x = min(color.r, min(color.g, color.b));
  float offset = x < 0.08 ? x - 6.25 * x * x : 0.04;
  color -= offset;
  float peak = max(color.r, max(color.g, color.b));
  if (peak < startCompression) return color;
  float d = 1.0 - startCompression;
  float newPeak = 1.0 - d * d / (peak + d - startCompression);
  color *= newPeak / peak;
  float g = 1.0 - 1.0 / (desaturation * (peak - newPeak) + 1.0);
  return mix(color, vec3(newPeak), g);
}
float gradientNoise(vec2 p) {
  return fract(52.9829189 * fract(p.x * 0.06711056 + p.y * 0.00583715));
}
vec3 outputTransform(vec3 linear, vec2 pixel) {
  vec3 c = linearToSrgb(neutralToneMap(linear));
  return c + (gradientNoise(pixel) - 0.5) / 255.0;
}
vec3 shadeYarn(vec3 albedoSrgb, float sheen, vec3 wn, vec3 t, float relief, float visibility, float footprint,
               vec3 v, float aoStored, vec3 bent) {
  vec3 albedo = srgbToLinear(albedoSrgb);
  vec3 l = normalize(LIGHT_DIR);
  vec3 side = cross(wn, t);
  vec3 n = dot(side, side) > 1e-12 ? normalize(wn - normalize(side) * 0.35 * relief) : wn;
  float NoL = max(dot(n, l), 0.0);
  float NoV = max(dot(n, v), 0.0);
  float tl = dot(t, l);
  float tv = dot(t, v);
  float kkBase = max(sqrt(max(1.0 - tl * tl, 0.0)) * sqrt(max(1.0 - tv * tv, 0.0)) - tl * tv, 0.0);
  float kk = pow(kkBase, mix(8.0, 80.0, sheen)) * mix(0.15, 0.6, sheen) * visibility;
  float rough = mix(1.0, mix(0.7, 0.28, sheen), footprint);
  vec3 h = normalize(l + v);
  float NoH = max(dot(n, h), 0.0);
  float VoH = max(dot(v, h), 0.0);
  float a = rough * rough;
  float a2 = a * a;
  float dd = NoH * NoH * (a2 - 1.0) + 1.0;
  float D = a2 / (PI * dd * dd);
  float k = a / 2.0;
  float G = NoL / (NoL * (1.0 - k) + k) * NoV / (NoV * (1.0 - k) + k);
  float F = 0.04 + 0.96 * pow(1.0 - VoH, 5.0);
  float spec = 3.0 * D * G * F / (4.0 * NoV + 0.0001);
  float Fr = 0.04 + (max(1.0 - rough, 0.04) - 0.04) * pow(1.0 - NoV, 5.0);
  vec3 r = reflect(-v, n);
  vec3 env = mix(GROUND_FILL, SKY_FILL, r.z * 0.5 + 0.5) * Fr * 0.5;
  float ao = mix(1.0, aoStored, footprint);
  vec3 open = dot(bent, bent) > 0.01 ? normalize(bent) : wn;
  vec3 ambientN = normalize(mix(wn, open, footprint));
  vec3 hemi = mix(GROUND_FILL, SKY_FILL, ambientN.z * 0.5 + 0.5);
  return albedo * (hemi * ao + NoL * 0.7) + (spec + kk) + env * ao;
}
`;
