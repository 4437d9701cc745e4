// WebGlRelaxSolver: the settle of meshes of 500 nodes and more, as fragment shaders on the
// viewer's WebGL2 context. The mesh lives in RGBA32F textures; a frame is 30 RK4 substeps,
// each choosing its step from the largest force so that no node moves more than 0.005 stitch
// widths. The step is chosen on the GPU (the largest force reduced row by row into a one-texel
// step texture the later passes read), so a frame reads back only once, at its end: the
// positions, which the frame's movement and the picture both need. Page thread.
import { buildGPUAdjacency, type GpuAdjacency } from './gpu-adjacency.ts';
import type { RelaxMesh, RelaxSolverParams } from './relax-inputs.ts';

const VERTEX = `#version 300 es
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }`;

const HEADER = `#version 300 es
precision highp float;
precision highp int;
precision highp sampler2D;
out vec4 outColor;
`;

function forceShader(adj: GpuAdjacency): string {
  return `${HEADER}
uniform sampler2D u_positions, u_springAdj, u_springData, u_quadAdj, u_quadData, u_strutAdj, u_strutData, u_fixed,
  u_radialGuardAdj, u_radialGuardData;
uniform float u_kStretch, u_kShear, u_kWale, u_kBend, u_kArea, u_kRadial, u_radialGuardRatio, u_shearNorm, u_rowHeight;
uniform ivec2 u_nodeTexSize;
uniform int u_springDataW, u_quadDataW, u_strutDataW, u_radialGuardDataW;
const int MAX_SPRINGS = ${adj.maxSpringsPerNode};
const int MAX_QUADS = ${adj.maxQuadsPerNode};
const int MAX_STRUTS = ${adj.maxStrutsPerNode};
const int MAX_GUARDS = ${adj.maxRadialGuardsPerNode};
ivec2 tile(int i, int w) { return ivec2(i % w, i / w); }
vec3 pos(int i) { return texelFetch(u_positions, tile(i, u_nodeTexSize.x), 0).xyz; }
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  int self = at.y * u_nodeTexSize.x + at.x;
  vec3 f = vec3(0.0);
  if (texelFetch(u_fixed, at, 0).r > 0.5) { outColor = vec4(0.0); return; }
  vec3 p = pos(self);
  for (int k = 0; k < MAX_SPRINGS; k++) {
    vec4 e = texelFetch(u_springAdj, ivec2(at.x * MAX_SPRINGS + k, at.y), 0);
    if (e.x < 0.0) break;
    vec4 s = texelFetch(u_springData, tile(int(e.x), u_springDataW), 0);
    vec3 d = pos(int(e.y < 0.5 ? s.y : s.x)) - p;
    float len = length(d);
    if (len < 1e-10) continue;
    f += -u_kStretch * (s.z / len - 1.0) * d / len;
  }
  for (int k = 0; k < MAX_QUADS; k++) {
    vec4 e = texelFetch(u_quadAdj, ivec2(at.x * MAX_QUADS + k, at.y), 0);
    if (e.x < 0.0) break;
    int q = int(e.x);
    int corner = int(e.y);
    vec4 ids = texelFetch(u_quadData, tile(2 * q, u_quadDataW), 0);
    float restArea = texelFetch(u_quadData, tile(2 * q + 1, u_quadDataW), 0).x;
    vec3 P[4];
    P[0] = pos(int(ids.x)); P[1] = pos(int(ids.y)); P[2] = pos(int(ids.z)); P[3] = pos(int(ids.w));
    float sh = u_kShear * u_shearNorm;
    for (int j = 0; j < 4; j++) {
      int i = (j + 3) % 4;
      int n = (j + 1) % 4;
      float dt = dot(P[i] - P[j], P[n] - P[j]);
      vec3 mid = P[j] - 0.5 * (P[i] + P[n]);
      if (corner == j) f += -sh * dt * mid;
      if (corner == i || corner == n) f += 0.5 * sh * dt * mid;
    }
    vec3 c = cross(P[2] - P[0], P[3] - P[1]);
    float cl = length(c);
    if (cl >= 1e-10) {
      vec3 nrm = c / cl;
      float area = 0.5 * cl;
      float penalty = u_kArea * (1.0 - area / restArea);
      if (area < 0.8 * restArea) penalty += u_kArea * (1.0 / max(area / (0.8 * restArea), 0.01) - 1.0);
      vec3 gAc = cross(P[3] - P[1], nrm);
      vec3 gBd = cross(nrm, P[2] - P[0]);
      if (corner == 0) f += -0.5 * penalty * gAc;
      else if (corner == 1) f += -0.5 * penalty * gBd;
      else if (corner == 2) f += 0.5 * penalty * gAc;
      else f += 0.5 * penalty * gBd;
    }
  }
  for (int k = 0; k < MAX_GUARDS; k++) {
    vec4 e = texelFetch(u_radialGuardAdj, ivec2(at.x * MAX_GUARDS + k, at.y), 0);
    if (e.x < 0.0) break;
    vec4 g = texelFetch(u_radialGuardData, tile(int(e.x), u_radialGuardDataW), 0);
    vec3 inner = pos(int(g.x));
    vec3 outer = pos(int(g.y));
    float ri = length(inner.xy);
    float ro = length(outer.xy);
    if (ri < 1e-10 || ro < 1e-10) continue;
    float threshold = g.z * u_radialGuardRatio;
    float delta = ro - ri;
    if (delta < threshold) f.xy += u_kRadial * (1.0 / max(delta / threshold, 0.01) - 1.0) * outer.xy / ro;
  }
  for (int k = 0; k < MAX_STRUTS; k++) {
    vec4 e = texelFetch(u_strutAdj, ivec2(at.x * MAX_STRUTS + k, at.y), 0);
    if (e.x < 0.0) break;
    vec4 s = texelFetch(u_strutData, tile(int(e.x), u_strutDataW), 0);
    int role = int(e.y);
    vec3 b = pos(int(s.x));
    vec3 m = pos(int(s.y));
    vec3 t = pos(int(s.z));
    vec3 lap = m - 0.5 * (b + t);
    float lapLen = length(lap);
    if (u_kBend > 0.0 && lapLen > 1e-10) {
      vec3 bf = -u_kBend * (lapLen - s.w) / lapLen * lap;
      f += role == 1 ? bf : -0.5 * bf;
    }
    vec3 d = b - t;
    float dl = length(d);
    if (dl < 1e-10) continue;
    float r = max(u_rowHeight, length(b - m) + length(t - m));
    vec3 ff = -u_kWale * (dl / r - 1.0) * d / dl;
    if (role == 0) f += ff;
    else if (role == 2) f -= ff;
  }
  outColor = vec4(f, 0.0);
}`;
}

// The substep's step h is texel (0, 0) of u_step; u_scale is a multiple of it.
const ADD = `${HEADER}
uniform sampler2D u_base, u_delta, u_step;
uniform float u_scale;
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  float scale = u_scale * texelFetch(u_step, ivec2(0), 0).x;
  outColor = texelFetch(u_base, at, 0) + scale * texelFetch(u_delta, at, 0);
}`;

// The largest force of each row of nodes, into a 1 x height texture.
const ROW_MAX = `${HEADER}
uniform sampler2D u_k;
uniform int u_width, u_nodes;
void main() {
  int y = int(gl_FragCoord.y);
  float largest = 0.0;
  for (int x = 0; x < u_width; x++) {
    if (y * u_width + x >= u_nodes) break;
    largest = max(largest, length(texelFetch(u_k, ivec2(x, y), 0).xyz));
  }
  outColor = vec4(largest, 0.0, 0.0, 0.0);
}`;

// The substep's step from the largest force: (h, largest force) in one texel.
const STEP = `${HEADER}
uniform sampler2D u_rows;
uniform int u_height;
uniform float u_hBase, u_targetDisp;
void main() {
  float largest = 0.0;
  for (int y = 0; y < u_height; y++) largest = max(largest, texelFetch(u_rows, ivec2(0, y), 0).x);
  float h = largest > 1e-10 ? min(u_hBase, u_targetDisp / largest) : u_hBase;
  outColor = vec4(h, largest, 0.0, 0.0);
}`;

const INTEGRATE = `${HEADER}
uniform sampler2D u_pos, u_k1, u_k2, u_k3, u_k4, u_fixed, u_step;
void main() {
  float u_h = texelFetch(u_step, ivec2(0), 0).x;
  ivec2 at = ivec2(gl_FragCoord.xy);
  vec4 p = texelFetch(u_pos, at, 0);
  if (texelFetch(u_fixed, at, 0).r > 0.5) { outColor = p; return; }
  vec4 k = texelFetch(u_k1, at, 0) + 2.0 * texelFetch(u_k2, at, 0) + 2.0 * texelFetch(u_k3, at, 0) + texelFetch(u_k4, at, 0);
  outColor = vec4(p.xyz + (u_h / 6.0) * k.xyz, p.w);
}`;

interface Program {
  program: WebGLProgram;
  uniform(name: string): WebGLUniformLocation | null;
}

function tileSize(texels: number): [number, number] {
  const n = Math.max(1, texels);
  const width = Math.ceil(Math.sqrt(n));
  return [width, Math.ceil(n / width)];
}

export class WebGlRelaxSolver {
  private readonly nodes: number;
  private readonly width: number;
  private readonly height: number;
  private readonly textures: WebGLTexture[] = [];
  private readonly framebuffers = new Map<WebGLTexture, WebGLFramebuffer>();
  private readonly programs: WebGLProgram[] = [];
  private readonly shaders: WebGLShader[] = [];
  private readonly force: Program;
  private readonly add: Program;
  private readonly integrate: Program;
  private readonly rowMax: Program;
  private readonly stepSize: Program;
  private readonly rows: WebGLTexture;
  private readonly stepTexture: WebGLTexture;
  private readonly quad: WebGLBuffer;
  private readonly vao: WebGLVertexArrayObject;
  private readonly dataTextures: WebGLTexture[];
  private readonly fixed: WebGLTexture;
  private current: WebGLTexture;
  private other: WebGLTexture;
  private readonly prev: WebGLTexture;
  private readonly k: [WebGLTexture, WebGLTexture, WebGLTexture, WebGLTexture];
  private readonly tmp: WebGLTexture;
  private readonly hBase: number;
  private readonly targetDisp: number;
  // The positions at the end of the last frame (at the start before any), and the frame's
  // start, as read back.
  private readonly readback: Float32Array;
  private readonly readbackPrev: Float32Array;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    mesh: RelaxMesh,
    params: RelaxSolverParams,
  ) {
    if (!gl.getExtension('EXT_color_buffer_float')) throw new Error('EXT_color_buffer_float not supported');
    const n = mesh.nodeCount;
    this.nodes = n;
    this.width = Math.max(1, Math.ceil(Math.sqrt(n)));
    this.height = Math.max(1, Math.ceil(n / this.width));
    if (mesh.subQuadRestAreas.length * 4 !== mesh.subQuads.length) {
      throw new Error('GPURelaxSolver: subQuadRestAreas length must match subQuads');
    }
    const adj = buildGPUAdjacency(mesh);
    const shearNorm = 1 / (params.stitchWidth ** 2 * params.rowHeight);
    try {
      this.force = this.program(forceShader(adj));
      this.add = this.program(ADD);
      this.integrate = this.program(INTEGRATE);
      this.rowMax = this.program(ROW_MAX);
      this.stepSize = this.program(STEP);
      this.quad = gl.createBuffer()!;
      this.vao = gl.createVertexArray()!;
      gl.bindVertexArray(this.vao);
      gl.bindBuffer(gl.ARRAY_BUFFER, this.quad);
      gl.bufferData(gl.ARRAY_BUFFER, Float32Array.of(-1, -1, 1, -1, -1, 1, 1, 1), gl.STATIC_DRAW);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      gl.bindVertexArray(null);

      const start = new Float32Array(this.width * this.height * 4);
      const fixed = new Float32Array(this.width * this.height * 4);
      for (let i = 0; i < n; i++) {
        start.set(mesh.nodePositions.subarray(i * 3, i * 3 + 3), i * 4);
        fixed[i * 4] = mesh.fixed[i]!;
      }
      this.current = this.texture(this.width, this.height, start);
      this.other = this.texture(this.width, this.height, start);
      this.prev = this.texture(this.width, this.height, start);
      const zero = () => this.texture(this.width, this.height, null);
      this.k = [zero(), zero(), zero(), zero()];
      this.tmp = zero();
      this.fixed = this.texture(this.width, this.height, fixed);
      this.rows = this.texture(1, this.height, null);
      this.stepTexture = this.texture(1, 1, null);
      const adjacency = (texels: Float32Array, max: number) =>
        this.texture(max * this.width, this.height, this.repack(texels, max));
      const data = (texels: Float32Array): [WebGLTexture, number] => {
        const [w, h] = tileSize(texels.length / 4);
        const padded = new Float32Array(w * h * 4).fill(-1);
        padded.set(texels);
        return [this.texture(w, h, padded), w];
      };
      const [springData, springW] = data(adj.springData);
      const [quadData, quadW] = data(adj.quadData);
      const [strutData, strutW] = data(adj.strutData);
      const [guardData, guardW] = data(adj.radialGuardData);
      this.dataTextures = [
        adjacency(adj.springAdj, Math.max(1, adj.maxSpringsPerNode)),
        springData,
        adjacency(adj.quadAdj, Math.max(1, adj.maxQuadsPerNode)),
        quadData,
        adjacency(adj.strutAdj, Math.max(1, adj.maxStrutsPerNode)),
        strutData,
        this.fixed,
        adjacency(adj.radialGuardAdj, adj.maxRadialGuardsPerNode),
        guardData,
      ];
      const f = this.force;
      gl.useProgram(f.program);
      const samplers = [
        'u_positions',
        'u_springAdj',
        'u_springData',
        'u_quadAdj',
        'u_quadData',
        'u_strutAdj',
        'u_strutData',
        'u_fixed',
        'u_radialGuardAdj',
        'u_radialGuardData',
      ];
      samplers.forEach((name, unit) => gl.uniform1i(f.uniform(name), unit));
      gl.uniform1f(f.uniform('u_kStretch'), params.kStretch);
      gl.uniform1f(f.uniform('u_kShear'), params.kShear);
      gl.uniform1f(f.uniform('u_kWale'), params.kWale);
      gl.uniform1f(f.uniform('u_kBend'), params.kBend);
      gl.uniform1f(f.uniform('u_kArea'), params.kArea);
      gl.uniform1f(f.uniform('u_kRadial'), params.kRadial);
      gl.uniform1f(f.uniform('u_radialGuardRatio'), params.radialGuardRatio);
      gl.uniform1f(f.uniform('u_shearNorm'), shearNorm);
      gl.uniform1f(f.uniform('u_rowHeight'), params.rowHeight);
      gl.uniform2i(f.uniform('u_nodeTexSize'), this.width, this.height);
      gl.uniform1i(f.uniform('u_springDataW'), springW);
      gl.uniform1i(f.uniform('u_quadDataW'), quadW);
      gl.uniform1i(f.uniform('u_strutDataW'), strutW);
      gl.uniform1i(f.uniform('u_radialGuardDataW'), guardW);
    } catch (error) {
      this.destroy();
      throw error;
    }
    this.hBase = params.h;
    this.targetDisp = params.stitchWidth * 0.005;
    this.readback = new Float32Array(this.width * this.height * 4);
    this.readbackPrev = new Float32Array(this.width * this.height * 4);
    for (let i = 0; i < n; i++) this.readback.set(mesh.nodePositions.subarray(i * 3, i * 3 + 3), i * 4);
  }

  // One frame; answers the largest squared node move of the frame.
  step(): number {
    const { gl } = this;
    gl.bindVertexArray(this.vao);
    gl.viewport(0, 0, this.width, this.height);
    gl.disable(gl.BLEND);
    gl.disable(gl.DEPTH_TEST);
    this.runAdd(this.prev, this.current, this.current, 0);
    const [k1, k2, k3, k4] = this.k;
    for (let s = 0; s < 30; s++) {
      const r = this.current;
      this.runForce(r, k1);
      this.runStepSize(k1);
      this.runAdd(this.tmp, r, k1, 0.5);
      this.runForce(this.tmp, k2);
      this.runAdd(this.tmp, r, k2, 0.5);
      this.runForce(this.tmp, k3);
      this.runAdd(this.tmp, r, k3, 1);
      this.runForce(this.tmp, k4);
      const next = this.other;
      this.runIntegrate(next, r);
      this.current = next;
      this.other = r;
    }
    gl.bindVertexArray(null);
    // The frame's start is the last frame's end, already read.
    this.readbackPrev.set(this.readback);
    this.read(this.current, this.readback);
    let moved = 0;
    for (let i = 0; i < this.nodes; i++) {
      const o = i * 4;
      const dx = this.readback[o]! - this.readbackPrev[o]!;
      const dy = this.readback[o + 1]! - this.readbackPrev[o + 1]!;
      const dz = this.readback[o + 2]! - this.readbackPrev[o + 2]!;
      moved = Math.max(moved, dx * dx + dy * dy + dz * dz);
    }
    return moved;
  }

  // The node texture: x, y, z and an unused fourth value per node, padded to the texture's
  // size, as the last frame left it (read back at its end); the same buffer serves the next
  // call.
  getPositions(): Float32Array {
    return this.readback;
  }

  destroy(): void {
    const { gl } = this;
    for (const framebuffer of this.framebuffers.values()) gl.deleteFramebuffer(framebuffer);
    this.framebuffers.clear();
    for (const texture of this.textures) gl.deleteTexture(texture);
    this.textures.length = 0;
    for (const program of this.programs) gl.deleteProgram(program);
    this.programs.length = 0;
    for (const shader of this.shaders) gl.deleteShader(shader);
    this.shaders.length = 0;
    if (this.vao) gl.deleteVertexArray(this.vao);
    if (this.quad) gl.deleteBuffer(this.quad);
  }

  private runForce(positions: WebGLTexture, out: WebGLTexture): void {
    const { gl } = this;
    gl.useProgram(this.force.program);
    [positions, ...this.dataTextures].forEach((texture, unit) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
    });
    this.draw(out);
  }

  // out = base + scale x h x delta, h the substep's step.
  private runAdd(out: WebGLTexture, base: WebGLTexture, delta: WebGLTexture, scale: number): void {
    const { gl } = this;
    gl.useProgram(this.add.program);
    this.bind(0, base, this.add, 'u_base');
    this.bind(1, delta, this.add, 'u_delta');
    this.bind(2, this.stepTexture, this.add, 'u_step');
    gl.uniform1f(this.add.uniform('u_scale'), scale);
    this.draw(out);
  }

  // The substep's step from the force texture k, into the step texture.
  private runStepSize(k: WebGLTexture): void {
    const { gl } = this;
    gl.useProgram(this.rowMax.program);
    this.bind(0, k, this.rowMax, 'u_k');
    gl.uniform1i(this.rowMax.uniform('u_width'), this.width);
    gl.uniform1i(this.rowMax.uniform('u_nodes'), this.nodes);
    gl.viewport(0, 0, 1, this.height);
    this.draw(this.rows);
    gl.useProgram(this.stepSize.program);
    this.bind(0, this.rows, this.stepSize, 'u_rows');
    gl.uniform1i(this.stepSize.uniform('u_height'), this.height);
    gl.uniform1f(this.stepSize.uniform('u_hBase'), this.hBase);
    gl.uniform1f(this.stepSize.uniform('u_targetDisp'), this.targetDisp);
    gl.viewport(0, 0, 1, 1);
    this.draw(this.stepTexture);
    gl.viewport(0, 0, this.width, this.height);
  }

  private runIntegrate(out: WebGLTexture, positions: WebGLTexture): void {
    const p = this.integrate;
    this.gl.useProgram(p.program);
    this.bind(0, positions, p, 'u_pos');
    this.k.forEach((texture, i) => this.bind(1 + i, texture, p, `u_k${i + 1}`));
    this.bind(5, this.fixed, p, 'u_fixed');
    this.bind(6, this.stepTexture, p, 'u_step');
    this.draw(out);
  }

  private bind(unit: number, texture: WebGLTexture, program: Program, name: string): void {
    const { gl } = this;
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.uniform1i(program.uniform(name), unit);
  }

  private draw(out: WebGLTexture): void {
    const { gl } = this;
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer(out));
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  }

  private read(texture: WebGLTexture, into: Float32Array): void {
    const { gl } = this;
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer(texture));
    gl.readPixels(0, 0, this.width, this.height, gl.RGBA, gl.FLOAT, into);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  }

  // One framebuffer per texture, made on first use and kept.
  private framebuffer(texture: WebGLTexture): WebGLFramebuffer {
    let framebuffer = this.framebuffers.get(texture);
    if (!framebuffer) {
      const { gl } = this;
      framebuffer = gl.createFramebuffer()!;
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      this.framebuffers.set(texture, framebuffer);
    }
    return framebuffer;
  }

  private texture(width: number, height: number, data: Float32Array | null): WebGLTexture {
    const { gl } = this;
    const texture = gl.createTexture();
    if (!texture) throw new Error('Failed to create WebGL texture');
    this.textures.push(texture);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, width, height, 0, gl.RGBA, gl.FLOAT, data);
    return texture;
  }

  // Node-major adjacency to the texture layout: node (x, y)'s k-th entry at (x * max + k, y).
  private repack(texels: Float32Array, max: number): Float32Array {
    const out = new Float32Array(max * this.width * this.height * 4).fill(-1);
    for (let node = 0; node < this.nodes; node++) {
      const x = node % this.width;
      const y = Math.floor(node / this.width);
      for (let k = 0; k < max; k++) {
        const from = (node * max + k) * 4;
        const to = (y * this.width * max + x * max + k) * 4;
        if (from + 4 <= texels.length) out.set(texels.subarray(from, from + 4), to);
      }
    }
    return out;
  }

  private program(fragment: string): Program {
    const { gl } = this;
    const compile = (type: number, source: string, label: string) => {
      const shader = gl.createShader(type);
      if (!shader) throw new Error('Failed to create WebGL program');
      this.shaders.push(shader);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
        throw new Error(`GPU Relax ${label} compile: ${gl.getShaderInfoLog(shader) ?? ''}`);
      }
      return shader;
    };
    const program = gl.createProgram();
    if (!program) throw new Error('Failed to create WebGL program');
    this.programs.push(program);
    gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX, 'VS'));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragment, 'FS'));
    gl.bindAttribLocation(program, 0, 'a_position');
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      throw new Error(`GPU Relax link: ${gl.getProgramInfoLog(program) ?? ''}`);
    }
    const locations = new Map<string, WebGLUniformLocation | null>();
    return {
      program,
      uniform: (name) => {
        if (!locations.has(name)) locations.set(name, gl.getUniformLocation(program, name));
        return locations.get(name)!;
      },
    };
  }
}
