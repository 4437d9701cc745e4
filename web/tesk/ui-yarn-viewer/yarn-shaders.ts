// The yarn tube's vertex and fragment stages. One instance per centre-line segment; each
// template corner (lobe, u, end) is placed on the ply lobes of the segment's cross-section,
// which twist along the yarn and merge into one circle below a few pixels. The fragment
// stage writes the shaded colour ("shade"), the G-buffer ("material") or depth only
// ("prepass"), always with the normal and identity targets where the target has them.
import { SHADING_GLSL } from './shading-glsl.ts';

export type YarnPass = 'shade' | 'prepass' | 'material';

// The corner's inputs: per template corner and per instance (two frame records, one
// instance record) as vertex attributes.
const VS_INSTANCED_INPUTS = /* glsl */ `
in vec3 a_corner;
in vec3 a_p0; in vec3 a_n0; in vec3 a_b0; in float a_t0;
in vec3 a_p1; in vec3 a_n1; in vec3 a_b1; in float a_t1;
in float a_radius; in vec4 a_color; in vec4 a_ply; in vec4 a_fiber; in float a_arc;
void readCorner() {}
`;

// Texels per row of the fetched variant's data textures.
export const FETCH_ROW_TEXELS = 1024;

// The same inputs read from float textures by vertex number, for a plain indexed draw: a
// software rasteriser pays per instance of an instanced draw. Vertex n is corner
// n % u_corners of segment n / u_corners; a segment joins points s and s + 1. A point's frame
// record takes 3 texels (position, normal, binormal, twist), its instance record 4.
const VS_FETCHED_INPUTS = /* glsl */ `
uniform highp sampler2D u_frames;
uniform highp sampler2D u_records;
uniform int u_corners;
uniform int u_samplesPerLobe;
vec3 a_corner;
vec3 a_p0; vec3 a_n0; vec3 a_b0; float a_t0;
vec3 a_p1; vec3 a_n1; vec3 a_b1; float a_t1;
float a_radius; vec4 a_color; vec4 a_ply; vec4 a_fiber; float a_arc;
vec4 texel(highp sampler2D t, int i) {
  return texelFetch(t, ivec2(i % ${FETCH_ROW_TEXELS}, i / ${FETCH_ROW_TEXELS}), 0);
}
void readCorner() {
  int seg = gl_VertexID / u_corners;
  int corner = gl_VertexID - seg * u_corners;
  int ring = u_samplesPerLobe + 1;
  a_corner = vec3(float(corner / (2 * ring)), float((corner / 2) % ring) / float(u_samplesPerLobe), float(corner % 2));
  vec4 f0 = texel(u_frames, seg * 3);
  vec4 f1 = texel(u_frames, seg * 3 + 1);
  vec4 f2 = texel(u_frames, seg * 3 + 2);
  vec4 g0 = texel(u_frames, seg * 3 + 3);
  vec4 g1 = texel(u_frames, seg * 3 + 4);
  vec4 g2 = texel(u_frames, seg * 3 + 5);
  a_p0 = f0.xyz; a_n0 = vec3(f0.w, f1.xy); a_b0 = vec3(f1.zw, f2.x); a_t0 = f2.y;
  a_p1 = g0.xyz; a_n1 = vec3(g0.w, g1.xy); a_b1 = vec3(g1.zw, g2.x); a_t1 = g2.y;
  vec4 r0 = texel(u_records, seg * 4);
  vec4 r1 = texel(u_records, seg * 4 + 1);
  vec4 r2 = texel(u_records, seg * 4 + 2);
  vec4 r3 = texel(u_records, seg * 4 + 3);
  a_radius = r0.x; a_color = vec4(r0.yzw, r1.x); a_ply = vec4(r1.yzw, r2.x);
  a_fiber = vec4(r2.yzw, r3.x); a_arc = r3.y;
}
`;

const VS_BODY = /* glsl */ `
uniform mat4 u_mvp;
uniform mat4 u_model;
uniform float u_radiusScale;
uniform float u_pxPerWorld;
// 1 draws the plies; 0 merges them into one round tube (the coarse yarn).
uniform float u_plyDetail;
out vec3 v_normal;
out vec3 v_world;
out vec3 v_fiberDir;
out float v_fiberCoord;
out vec4 v_color;
out float v_tubePx;
flat out float v_arc;
const float PI = 3.14159265358979;
void main() {
  readCorner();
  float plies = a_ply.z;
  float lobe = a_corner.x;
  float u = a_corner.y;
  // Lobes past the rod's own plies fold onto its last sample and draw nothing.
  if (lobe >= plies) { lobe = plies - 1.0; u = 1.0; }
  float e = a_corner.z;
  vec3 c = mix(a_p0, a_p1, e);
  vec3 nrm = mix(a_n0, a_n1, e);
  vec3 bin = mix(a_b0, a_b1, e);
  float twist = mix(a_t0, a_t1, e);
  vec3 tC = normalize(mix(cross(a_n0, a_b0), cross(a_n1, a_b1), e));
  float radius = a_radius * u_radiusScale;
  vec4 clip = u_mvp * vec4(c, 1.0);
  float tubePx = 2.0 * radius * u_pxPerWorld / max(clip.w, 1e-6);
  float f = smoothstep(2.0, 6.0, tubePx) * u_plyDetail;
  float delta = (u - 0.5) * 2.0 * PI / plies;
  float phi = 2.0 * PI * lobe / plies + twist;
  float R = a_ply.x * f;
  float Q = mix(1.0, a_ply.y, f);
  float rs = R * sin(delta);
  float rho = R * cos(delta) + sqrt(max(Q * Q - rs * rs, 0.0));
  vec2 s = rho * vec2(cos(phi + delta), sin(phi + delta));
  vec2 m = (s - R * vec2(cos(phi), sin(phi))) / Q;
  vec3 o = (nrm * s.x + bin * s.y) * radius;
  vec3 world = c + o;
  vec3 tPly = normalize(tC + a_ply.w * cross(tC, o));
  vec3 profileT = nrm * (-m.y) + bin * m.x;
  vec3 sn = normalize(cross(profileT, tPly));
  vec3 around = normalize(cross(sn, tPly));
  mat3 rot = mat3(u_model);
  gl_Position = u_mvp * vec4(world, 1.0);
  v_normal = rot * sn;
  v_world = (u_model * vec4(world, 1.0)).xyz;
  v_fiberDir = rot * normalize(a_fiber.x * tPly + a_fiber.y * around);
  v_fiberCoord = ((radius * a_ply.y * delta) * a_fiber.x - (twist * a_fiber.w) * a_fiber.y) * a_fiber.z;
  v_color = a_color;
  v_tubePx = tubePx;
  v_arc = a_arc;
}
`;

export const YARN_VS = `#version 300 es
precision highp float;
${VS_INSTANCED_INPUTS}${VS_BODY}`;

export const YARN_VS_FETCHED = `#version 300 es
precision highp float;
precision highp int;
${VS_FETCHED_INPUTS}${VS_BODY}`;

const FS_HEAD = /* glsl */ `#version 300 es
precision highp float;
in vec3 v_normal;
in vec3 v_world;
in vec3 v_fiberDir;
in float v_fiberCoord;
in vec4 v_color;
in float v_tubePx;
flat in float v_arc;
const float TWO_PI = 6.28318530717959;
vec4 identityColor(float a) {
  float high = floor(v_arc / 65536.0);
  float rest = v_arc - high * 65536.0;
  float middle = floor(rest / 256.0);
  float low = rest - middle * 256.0;
  return vec4(high / 255.0, middle / 255.0, low / 255.0, a);
}
`;

export const YARN_FS_SHADE = `${FS_HEAD}
uniform vec3 u_eye;
uniform sampler2D u_ao;
uniform float u_hasAo;
uniform vec2 u_viewport;
layout(location = 0) out vec4 o_color;
${SHADING_GLSL}
void main() {
  float visibility = 1.0 - smoothstep(0.25, 0.5, fwidth(v_fiberCoord));
  float relief = visibility * sin(TWO_PI * v_fiberCoord);
  float footprint = smoothstep(1.0, 4.0, v_tubePx);
  vec3 wn = normalize(v_normal);
  vec3 v = normalize(u_eye - v_world);
  float ao = 1.0;
  vec3 bent = vec3(0.0);
  if (u_hasAo > 0.5) {
    vec4 a = texture(u_ao, gl_FragCoord.xy / u_viewport);
    ao = a.a;
    bent = a.rgb * 2.0 - 1.0;
  }
  vec3 color = shadeYarn(v_color.rgb, v_color.a, wn, normalize(v_fiberDir), relief, visibility, footprint, v, ao, bent);
  o_color = vec4(outputTransform(color, gl_FragCoord.xy), 1.0);
}
`;

// The tangent basis of a unit normal, as the 10-bit normal target stores it, so the lighting
// pass rebuilds the same basis from the stored normal.
export const TANGENT_BASIS_GLSL = /* glsl */ `
void tangentBasis(vec3 n, out vec3 b1, out vec3 b2) {
  if (n.z < -0.9999) { b1 = vec3(0.0, -1.0, 0.0); b2 = vec3(-1.0, 0.0, 0.0); return; }
  float a = 1.0 / (1.0 + n.z);
  float b = -n.x * n.y * a;
  b1 = vec3(1.0 - n.x * n.x * a, b, -n.x);
  b2 = vec3(b, 1.0 - n.y * n.y * a, -n.y);
}
`;

export const YARN_FS_MATERIAL = `${FS_HEAD}
layout(location = 0) out vec4 o_albedo;
layout(location = 1) out vec4 o_normal;
layout(location = 2) out vec4 o_identity;
layout(location = 3) out vec4 o_fiber;
${TANGENT_BASIS_GLSL}
void main() {
  float visibility = 1.0 - smoothstep(0.25, 0.5, fwidth(v_fiberCoord));
  float relief = visibility * sin(TWO_PI * v_fiberCoord);
  float footprint = smoothstep(1.0, 4.0, v_tubePx);
  vec3 wn = normalize(v_normal);
  vec3 stored = round(clamp(wn * 0.5 + 0.5, 0.0, 1.0) * 1023.0) / 1023.0;
  vec3 q = normalize(stored * 2.0 - 1.0);
  vec3 b1; vec3 b2;
  tangentBasis(q, b1, b2);
  vec3 t = normalize(v_fiberDir);
  float angle = fract(atan(dot(t, b2), dot(t, b1)) / TWO_PI);
  o_albedo = vec4(v_color.rgb, v_color.a);
  o_normal = vec4(wn * 0.5 + 0.5, 1.0);
  o_identity = identityColor(visibility);
  o_fiber = vec4(angle, relief * 0.5 + 0.5, footprint, 0.0);
}
`;

export const YARN_FS_PREPASS = `${FS_HEAD}
layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_normal;
layout(location = 2) out vec4 o_identity;
void main() {
  o_color = vec4(0.0);
  o_normal = vec4(normalize(v_normal) * 0.5 + 0.5, 1.0);
  o_identity = identityColor(1.0);
}
`;
