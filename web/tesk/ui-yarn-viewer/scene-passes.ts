// The yarn scene's full-screen passes: ambient occlusion with bent normals and its blur, the
// deferred lighting, the ink outlines and FXAA. Each pass is one triangle over the screen and
// a fragment stage reading the G-buffer.
import { compileProgram, made } from './gl-util.ts';
import type { GBuffer } from './scene-targets.ts';
import { SHADING_GLSL } from './shading-glsl.ts';
import { TANGENT_BASIS_GLSL } from './yarn-shaders.ts';

const FULLSCREEN_VS = `#version 300 es
out vec2 v_uv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_uv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}`;

const VIEW_Z_GLSL = `
float viewZ(float depth, mat4 p) { return p[3][2] / (-(depth * 2.0 - 1.0) - p[2][2]); }
`;

export type BlendMode = 'off' | 'keep' | 'alpha';

export class FullscreenPass {
  readonly program: WebGLProgram;
  private readonly vao: WebGLVertexArrayObject;
  private readonly locations = new Map<string, WebGLUniformLocation | null>();

  constructor(
    readonly gl: WebGL2RenderingContext,
    readonly label: string,
    fragment: string,
    private readonly blend: BlendMode,
  ) {
    this.program = compileProgram(gl, label, FULLSCREEN_VS, fragment);
    this.vao = made(gl.createVertexArray(), `${label} vao`);
  }

  uniform(name: string): WebGLUniformLocation | null {
    if (!this.locations.has(name)) this.locations.set(name, this.gl.getUniformLocation(this.program, name));
    return this.locations.get(name)!;
  }

  /** Draws with the textures bound to consecutive units, after `set` gave the uniforms. */
  draw(textures: Record<string, WebGLTexture | null>, set: (pass: FullscreenPass) => void): void {
    const gl = this.gl;
    gl.useProgram(this.program);
    let unit = 0;
    for (const [name, texture] of Object.entries(textures)) {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.uniform1i(this.uniform(name), unit);
      unit++;
    }
    set(this);
    gl.disable(gl.DEPTH_TEST);
    if (this.blend === 'off') gl.disable(gl.BLEND);
    else if (this.blend === 'alpha') {
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    }
    gl.bindVertexArray(this.vao);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    gl.bindVertexArray(null);
    if (this.blend === 'alpha') gl.disable(gl.BLEND);
    gl.enable(gl.DEPTH_TEST);
    for (let u = unit - 1; u >= 0; u--) {
      gl.activeTexture(gl.TEXTURE0 + u);
      gl.bindTexture(gl.TEXTURE_2D, null);
    }
    gl.activeTexture(gl.TEXTURE0);
  }

  destroy(): void {
    this.gl.deleteProgram(this.program);
    this.gl.deleteVertexArray(this.vao);
  }
}

export const AO_SAMPLES = 24;

/** The occlusion kernel: 24 offsets in the hemisphere, denser near the centre. */
export function aoKernel(random: () => number): Float32Array {
  const out = new Float32Array(AO_SAMPLES * 3);
  for (let i = 0; i < AO_SAMPLES; i++) {
    const x = random() * 2 - 1;
    const y = random() * 2 - 1;
    const z = random();
    const l = Math.hypot(x, y, z) || 1;
    const s = 0.1 + 0.9 * ((i + 1) / AO_SAMPLES) ** 2;
    out.set([(x / l) * s, (y / l) * s, (z / l) * s], i * 3);
  }
  return out;
}

/** A small seedable random source (mulberry32). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const AO_FS = `#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_depth;
uniform sampler2D u_normal;
uniform mat4 u_proj;
uniform mat4 u_view;
uniform vec3 u_kernel[${AO_SAMPLES}];
uniform float u_radius;
out vec4 o;
${VIEW_Z_GLSL}
float gradientNoise(vec2 p) { return fract(52.9829189 * fract(p.x * 0.06711056 + p.y * 0.00583715)); }
void main() {
  float depth = texture(u_depth, v_uv).r;
  if (depth >= 1.0) { o = vec4(0.5, 0.5, 0.5, 1.0); return; }
  float z = viewZ(depth, u_proj);
  vec3 pos = vec3((v_uv * 2.0 - 1.0) * (-z) / vec2(u_proj[0][0], u_proj[1][1]), z);
  vec3 nWorld = normalize(texture(u_normal, v_uv).rgb * 2.0 - 1.0);
  vec3 n = normalize(mat3(u_view) * nWorld);
  float a = gradientNoise(gl_FragCoord.xy) * 6.28318530718;
  vec3 x = vec3(cos(a), sin(a), 0.0);
  x = x - n * dot(x, n);
  x = dot(x, x) < 1e-6 ? normalize(cross(n, vec3(0.0, 1.0, 0.0)) + 1e-4) : normalize(x);
  vec3 y = cross(n, x);
  float occlusion = 0.0;
  vec3 bent = vec3(0.0);
  for (int i = 0; i < ${AO_SAMPLES}; i++) {
    vec3 k = u_kernel[i];
    vec3 offset = x * k.x + y * k.y + n * k.z;
    vec3 s = pos + offset * u_radius;
    vec4 clip = u_proj * vec4(s, 1.0);
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) { bent += normalize(offset); continue; }
    float sd = texture(u_depth, uv).r;
    if (sd >= 1.0) { bent += normalize(offset); continue; }
    float surfaceZ = viewZ(sd, u_proj);
    float occ = surfaceZ >= s.z + 0.0025 ? smoothstep(0.0, 1.0, u_radius / abs(z - surfaceZ)) : 0.0;
    occlusion += occ;
    bent += normalize(offset) * (1.0 - occ);
  }
  float ao = 1.0 - occlusion / float(${AO_SAMPLES});
  vec3 bentWorld = dot(bent, bent) > 1e-4 ? normalize(transpose(mat3(u_view)) * bent) : nWorld;
  o = vec4(bentWorld * 0.5 + 0.5, ao);
}`;

export const AO_BLUR_FS = `#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_ao;
uniform vec2 u_texel;
out vec4 o;
void main() {
  vec4 sum = vec4(0.0);
  for (int j = -2; j < 2; j++) for (int i = -2; i < 2; i++) sum += texture(u_ao, v_uv + vec2(float(i), float(j)) * u_texel);
  sum /= 16.0;
  vec3 bent = sum.rgb * 2.0 - 1.0;
  bent = dot(bent, bent) > 1e-8 ? normalize(bent) : vec3(0.0, 0.0, 1.0);
  o = vec4(bent * 0.5 + 0.5, mix(1.0, pow(clamp(sum.a, 0.0, 1.0), 1.4), 0.85));
}`;

export const LIGHT_FS = `#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_albedo;
uniform sampler2D u_normal;
uniform sampler2D u_identity;
uniform sampler2D u_fiber;
uniform sampler2D u_depth;
uniform sampler2D u_ao;
uniform float u_hasAo;
uniform mat4 u_invViewProj;
uniform vec3 u_eye;
out vec4 o;
${SHADING_GLSL}
${TANGENT_BASIS_GLSL}
void main() {
  float depth = texture(u_depth, v_uv).r;
  vec4 albedo = texture(u_albedo, v_uv);
  if (depth >= 1.0) { o = vec4(albedo.rgb, 1.0); return; }
  vec4 w = u_invViewProj * vec4(v_uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
  vec3 pos = w.xyz / w.w;
  vec3 n = normalize(texture(u_normal, v_uv).rgb * 2.0 - 1.0);
  vec4 fiber = texture(u_fiber, v_uv);
  vec3 b1; vec3 b2;
  tangentBasis(n, b1, b2);
  float angle = fiber.r * 6.28318530718;
  vec3 t = normalize(cos(angle) * b1 + sin(angle) * b2);
  float visibility = texture(u_identity, v_uv).a;
  float ao = 1.0;
  vec3 bent = vec3(0.0);
  if (u_hasAo > 0.5) {
    vec4 a = texture(u_ao, v_uv);
    ao = a.a;
    bent = a.rgb * 2.0 - 1.0;
  }
  vec3 color = shadeYarn(albedo.rgb, albedo.a, n, t, fiber.g * 2.0 - 1.0, visibility, fiber.b,
                         normalize(u_eye - pos), ao, bent);
  o = vec4(outputTransform(color, gl_FragCoord.xy), 1.0);
}`;

export const OUTLINE_FS = `#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_depth;
uniform sampler2D u_normal;
uniform sampler2D u_identity;
uniform mat4 u_proj;
uniform vec2 u_texel;
uniform float u_widthPx;
uniform float u_pxPerWorld;
uniform float u_radius;
uniform float u_threshold;
uniform float u_strength;
uniform float u_normalWeight;
uniform vec3 u_ink;
out vec4 o;
${VIEW_Z_GLSL}
const vec2 DIRS[8] = vec2[8](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0),
  vec2(0.7071, 0.7071), vec2(-0.7071, 0.7071), vec2(0.7071, -0.7071), vec2(-0.7071, -0.7071));
float arcOf(vec2 uv) {
  vec3 c = floor(texture(u_identity, uv).rgb * 255.0 + 0.5);
  return c.r * 65536.0 + c.g * 256.0 + c.b;
}
void main() {
  float cd = texture(u_depth, v_uv).r;
  bool centreBg = cd >= 1.0;
  float cz = centreBg ? -1e30 : viewZ(cd, u_proj);
  float zNear = cz;
  for (int i = 0; i < 8; i++) {
    float d = texture(u_depth, v_uv + DIRS[i] * u_widthPx * u_texel).r;
    if (d < 1.0) zNear = max(zNear, viewZ(d, u_proj));
  }
  if (zNear < -1e29) { o = vec4(0.0); return; }
  float pxRadius = u_radius * u_pxPerWorld / max(-zNear, 1e-4);
  float width = min(u_widthPx, 0.15 * pxRadius);
  float reach = max(width, 1.0);
  vec3 nc = texture(u_normal, v_uv).rgb * 2.0 - 1.0;
  float arcC = centreBg ? 0.0 : arcOf(v_uv);
  float normalDiff = 0.0;
  float idDiff = 0.0;
  float silhouette = 0.0;
  for (int i = 0; i < 8; i++) {
    vec2 uv = v_uv + DIRS[i] * reach * u_texel;
    float d = texture(u_depth, uv).r;
    if (d >= 1.0) continue;
    if (centreBg) { silhouette = 1.0; continue; }
    vec3 nt = texture(u_normal, uv).rgb * 2.0 - 1.0;
    normalDiff = max(normalDiff, 1.0 - dot(nc, nt));
    if (viewZ(d, u_proj) >= cz) idDiff = max(idDiff, abs(arcOf(uv) - arcC));
  }
  float edge = max(smoothstep(0.2, 0.5, normalDiff) * u_normalWeight,
                   max(smoothstep(0.75 * u_threshold, 1.25 * u_threshold, idDiff), silhouette));
  o = vec4(u_ink, u_strength * min(width, 1.0) * edge);
}`;

export const FXAA_FS = `#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_image;
uniform vec2 u_texel;
out vec4 o;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
  vec3 rgbM = texture(u_image, v_uv).rgb;
  float nw = luma(texture(u_image, v_uv + vec2(-1.0, -1.0) * u_texel).rgb);
  float ne = luma(texture(u_image, v_uv + vec2(1.0, -1.0) * u_texel).rgb);
  float sw = luma(texture(u_image, v_uv + vec2(-1.0, 1.0) * u_texel).rgb);
  float se = luma(texture(u_image, v_uv + vec2(1.0, 1.0) * u_texel).rgb);
  float m = luma(rgbM);
  float lo = min(m, min(min(nw, ne), min(sw, se)));
  float hi = max(m, max(max(nw, ne), max(sw, se)));
  vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  float reduce = max((nw + ne + sw + se) * 0.25 * 0.125, 1.0 / 128.0);
  float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * rcp, vec2(-8.0), vec2(8.0)) * u_texel;
  vec3 near = 0.5 * (texture(u_image, v_uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(u_image, v_uv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 wide = near * 0.5 + 0.25 * (texture(u_image, v_uv + dir * -0.5).rgb + texture(u_image, v_uv + dir * 0.5).rgb);
  float lw = luma(wide);
  o = vec4((lw < lo || lw > hi) ? near : wide, 1.0);
}`;

// A plain bilinear copy: the moving frame's upscale to the screen.
export const COPY_FS = `#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_image;
out vec4 o;
void main() {
  o = vec4(texture(u_image, v_uv).rgb, 1.0);
}`;

export function gbufferTextures(g: GBuffer): Record<string, WebGLTexture> {
  return { u_albedo: g.albedo, u_normal: g.normal, u_identity: g.identity, u_fiber: g.fiber, u_depth: g.depth };
}
