// YarnRenderer: draws every yarn as a tube, one instance per centre-line segment, over a
// shared cross-section template of ply lobes. Frames come from centre-line positions (built
// here, optionally turned by simulation orientations) or finished from a GPU back end.
// Chunks of 512 segments are culled against the view, visible runs drawn one instanced draw
// each. A coarse draw (see YarnDetail) serves the cheap frames of a software renderer. Owns
// its WebGL objects; destroy() deletes them.
import {
  COARSE_FRAME_FLOATS,
  COARSE_RECORD_FLOATS,
  coarseIndices,
  coarseSamplesPerLobe,
  coarseStride,
  coarseVertices,
  gatherCoarseFrames,
  gatherRecords,
} from './coarse-yarn.ts';
import { compileProgram, made, uniforms } from './gl-util.ts';
import { frustumPlanes } from './mat4.ts';
import { boxCulled, CULL_CHUNK, drawRuns, FRAME_FLOATS, YarnFrames } from './yarn-frames.ts';
import {
  buildTemplate,
  clampRingSamples,
  instanceRecords,
  INSTANCE_FLOATS,
  MAX_RING_SAMPLES,
  samplesPerLobe,
  type YarnRod,
} from './yarn-rod.ts';
import {
  FETCH_ROW_TEXELS,
  YARN_FS_MATERIAL,
  YARN_FS_PREPASS,
  YARN_FS_SHADE,
  YARN_VS,
  YARN_VS_FETCHED,
  type YarnPass,
} from './yarn-shaders.ts';

const FRAME_ATTRIBUTES = ['a_p0', 'a_n0', 'a_b0', 'a_t0', 'a_p1', 'a_n1', 'a_b1', 'a_t1'] as const;
const FRAME_SIZES = [3, 3, 3, 1, 3, 3, 3, 1];
const FRAME_OFFSETS = [0, 12, 24, 36, 40, 52, 64, 76];
const INSTANCE_ATTRIBUTES = ['a_radius', 'a_color', 'a_ply', 'a_fiber', 'a_arc'] as const;
const INSTANCE_SIZES = [1, 4, 4, 4, 1];
const INSTANCE_OFFSETS = [0, 4, 20, 36, 52];
const UNIFORMS = ['u_mvp', 'u_model', 'u_radiusScale', 'u_pxPerWorld', 'u_plyDetail'] as const;
const IDENTITY = new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);

// 'coarse' draws every few centre-line points as round tubes of a few sides, unculled, in
// one plain indexed draw that reads the records from textures: the cheap frame of a
// software renderer while the picture moves.
export type YarnDetail = 'full' | 'coarse';

interface CoarseYarn {
  kept: Uint32Array;
  samplesPerLobe: number;
  corners: number;
  indexCount: number;
  frames: Float32Array<ArrayBuffer>;
  framesTexture: WebGLTexture;
  recordsTexture: WebGLTexture;
  indices: WebGLBuffer;
  vao: WebGLVertexArrayObject;
  stale: boolean;
}

interface GpuTemplate {
  corners: WebGLBuffer;
  indices: WebGLBuffer;
  indexCount: number;
}

interface PassProgram {
  program: WebGLProgram;
  fetched: {
    frames: WebGLUniformLocation;
    records: WebGLUniformLocation;
    corners: WebGLUniformLocation;
    samples: WebGLUniformLocation;
  } | null;
  u: Record<(typeof UNIFORMS)[number], WebGLUniformLocation>;
  eye: WebGLUniformLocation | null;
  ao: WebGLUniformLocation | null;
  hasAo: WebGLUniformLocation | null;
  viewport: WebGLUniformLocation | null;
  attributes: Map<string, number>;
}

export class YarnRenderer {
  private frames: YarnFrames | null = null;
  private records: Float32Array | null = null;
  private coarse: CoarseYarn | null = null;
  private rods: readonly YarnRod[] = [];
  private readonly frameBuffer: WebGLBuffer;
  private readonly instanceBuffer: WebGLBuffer;
  private readonly vao: WebGLVertexArrayObject;
  private readonly programs = new Map<string, PassProgram>();
  private templates = new Map<number, GpuTemplate>();
  private lobes = 1;
  private ringSamples = MAX_RING_SAMPLES;
  private radiusScale = 1;
  private pxPerWorld = 0;
  private ao: { texture: WebGLTexture; width: number; height: number } | null = null;
  private box: Float32Array | null = null;
  private visible: boolean[] = [];
  private readonly planes = new Float32Array(24);
  maxRodRadius = 0;
  lastDrawnInstances = 0;
  readonly maxRingSamples = MAX_RING_SAMPLES;

  constructor(private readonly gl: WebGL2RenderingContext) {
    this.frameBuffer = made(gl.createBuffer(), 'yarn vertex buffer');
    this.instanceBuffer = made(gl.createBuffer(), 'yarn instance buffer');
    this.vao = made(gl.createVertexArray(), 'yarn vao');
  }

  get vertexCount(): number {
    return this.frames?.vertexCount ?? 0;
  }
  get vertDataLength(): number {
    return this.vertexCount * FRAME_FLOATS;
  }
  get instanceCount(): number {
    return Math.max(0, this.vertexCount - 1);
  }
  get ringSampleCount(): number {
    return this.ringSamples;
  }
  get trianglesPerInstance(): number {
    return this.lobes * samplesPerLobe(this.ringSamples, this.lobes) * 2;
  }

  initMesh(rods: readonly YarnRod[], positions: ArrayLike<number>): void {
    const gl = this.gl;
    const frames = new YarnFrames(rods);
    const records = instanceRecords(rods, frames.vertexCount);
    frames.update(positions, true);
    this.dropCoarse();
    this.records = records;
    this.rods = rods;
    this.frames = frames;
    this.maxRodRadius = rods.reduce((m, rod) => Math.max(m, rod.radius), 0);
    const lobes = Math.max(1, ...rods.map((rod) => rod.plyCount));
    if (lobes !== this.lobes) {
      this.lobes = lobes;
      this.dropTemplates();
    }
    this.box = boundingBox(frames);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.instanceBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, records, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.frameBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, frames.data, gl.DYNAMIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
  }

  updatePositions(positions: ArrayLike<number>, rebuild = false, simOrientations?: ArrayLike<number>): void {
    if (!this.frames) throw new Error('updatePositions called before initMesh');
    this.frames.update(positions, rebuild, simOrientations);
    this.upload();
  }

  setSimVertData(vertData: ArrayLike<number>): void {
    if (!this.frames) throw new Error('setSimVertData called before initMesh');
    this.frames.setVertData(vertData);
    this.upload();
  }

  getSimFrameBaseNormals(): Float32Array {
    if (!this.frames) throw new Error('getSimFrameBaseNormals called before base frames were built');
    return this.frames.baseFrameNormals();
  }

  getTwistAngles(): Float32Array {
    if (!this.frames) throw new Error('getTwistAngles called before initMesh');
    return this.frames.twistAngles();
  }

  /** The frame records as drawn (for the export and tests). */
  frameData(): Float32Array | null {
    return this.frames?.data ?? null;
  }

  setRingSamples(n: number): void {
    this.ringSamples = clampRingSamples(n);
  }

  prewarmTemplates(counts: readonly number[]): void {
    for (const n of counts) this.template(samplesPerLobe(n, this.lobes));
  }

  setAo(texture: WebGLTexture | null, width = 0, height = 0): void {
    this.ao = texture ? { texture, width, height } : null;
  }

  setRadiusScale(s: number): void {
    if (!(s > 0 && s <= 1)) throw new Error(`radius scale must be in (0, 1], got ${s}`);
    this.radiusScale = s;
  }

  setPixelsPerWorldUnit(p: number): void {
    if (!(p > 0) || !Number.isFinite(p)) throw new Error(`pxPerWorld must be positive, got ${p}`);
    this.pxPerWorld = p;
  }

  nearestDistanceToEye(eye: readonly number[]): number {
    const b = this.box;
    if (!b) return Infinity;
    return boxDistance(eye, b, 0);
  }

  distanceRangeTo(eye: readonly number[]): { nearest: number; farthest: number } {
    const frames = this.frames;
    if (!frames || frames.chunkCount === 0) throw new Error('distanceRangeTo called before the mesh has segments');
    let nearest = Infinity;
    let farthest = 0;
    for (let c = 0; c < frames.chunkCount; c++) {
      nearest = Math.min(nearest, boxDistance(eye, frames.boxes, c * 6));
      let far = 0;
      for (let k = 0; k < 3; k++) {
        const lo = frames.boxes[c * 6 + k]!;
        const hi = frames.boxes[c * 6 + 3 + k]!;
        far += Math.max(Math.abs(eye[k]! - lo), Math.abs(eye[k]! - hi)) ** 2;
      }
      farthest = Math.max(farthest, Math.sqrt(far));
    }
    return { nearest: Math.max(0, nearest - this.maxRodRadius), farthest: farthest + this.maxRodRadius };
  }

  draw(
    mvp: ArrayLike<number>,
    eye: readonly number[],
    pass: YarnPass = 'shade',
    model?: ArrayLike<number>,
    detail: YarnDetail = 'full',
  ): void {
    const gl = this.gl;
    const frames = this.frames;
    this.lastDrawnInstances = 0;
    if (!frames || frames.chunkCount === 0) return;
    if (!(this.pxPerWorld > 0)) throw new Error('draw before setPixelsPerWorldUnit');
    if (this.templates.size === 0 && this.lobes < 1) throw new Error('draw before a template was built');
    const coarse = detail === 'coarse' ? this.coarseYarn() : null;
    const template = coarse ? null : this.template(samplesPerLobe(this.ringSamples, this.lobes));
    const p = this.program(pass, coarse !== null);
    let runs: [number, number][] = [];
    if (!coarse) {
      frustumPlanes(mvp, this.planes);
      const grow = this.maxRodRadius;
      this.visible.length = frames.chunkCount;
      for (let c = 0; c < frames.chunkCount; c++) this.visible[c] = !boxCulled(this.planes, frames.boxes, c * 6, grow);
      runs = drawRuns(this.visible);
      if (runs.length === 0) return;
    }
    gl.useProgram(p.program);
    gl.uniformMatrix4fv(p.u.u_mvp, false, mvp as Float32Array);
    gl.uniformMatrix4fv(p.u.u_model, false, (model ?? IDENTITY) as Float32Array);
    gl.uniform1f(p.u.u_radiusScale, this.radiusScale);
    gl.uniform1f(p.u.u_pxPerWorld, this.pxPerWorld);
    gl.uniform1f(p.u.u_plyDetail, coarse ? 0 : 1);
    if (p.eye) gl.uniform3f(p.eye, eye[0]!, eye[1]!, eye[2]!);
    if (p.hasAo) gl.uniform1f(p.hasAo, this.ao ? 1 : 0);
    if (p.ao) {
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, this.ao?.texture ?? null);
      gl.uniform1i(p.ao, 0);
    }
    if (p.viewport) {
      const vp = gl.getParameter(gl.VIEWPORT) as Int32Array;
      gl.uniform2f(p.viewport, vp[2]!, vp[3]!);
    }
    if (coarse) this.drawCoarse(p, coarse);
    else if (template) this.drawInstanced(p, template, runs);
    gl.bindVertexArray(null);
    if (p.ao) gl.bindTexture(gl.TEXTURE_2D, null);
  }

  destroy(): void {
    const gl = this.gl;
    this.dropTemplates();
    this.dropCoarse();
    for (const p of this.programs.values()) gl.deleteProgram(p.program);
    this.programs.clear();
    gl.deleteBuffer(this.frameBuffer);
    gl.deleteBuffer(this.instanceBuffer);
    gl.deleteVertexArray(this.vao);
    this.frames = null;
    this.records = null;
    this.rods = [];
  }

  get rodCount(): number {
    return this.rods.length;
  }

  private upload(): void {
    const gl = this.gl;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.frameBuffer);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, this.frames!.data);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
    if (this.coarse) this.coarse.stale = true;
  }

  private drawInstanced(p: PassProgram, template: GpuTemplate, runs: readonly [number, number][]): void {
    const gl = this.gl;
    gl.bindVertexArray(this.vao);
    const corner = p.attributes.get('a_corner');
    if (corner !== undefined) {
      gl.bindBuffer(gl.ARRAY_BUFFER, template.corners);
      gl.enableVertexAttribArray(corner);
      gl.vertexAttribPointer(corner, 3, gl.FLOAT, false, 12, 0);
      gl.vertexAttribDivisor(corner, 0);
    }
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, template.indices);
    for (const [first, last] of runs) {
      const start = first * CULL_CHUNK;
      const end = Math.min((last + 1) * CULL_CHUNK, this.instanceCount);
      this.bindInstances(p, start);
      gl.drawElementsInstanced(gl.TRIANGLES, template.indexCount, gl.UNSIGNED_SHORT, 0, end - start);
      this.lastDrawnInstances += end - start;
    }
  }

  private drawCoarse(p: PassProgram, coarse: CoarseYarn): void {
    const gl = this.gl;
    if (!p.fetched) throw new Error('the coarse yarn was drawn with an instanced program');
    gl.bindVertexArray(coarse.vao);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, coarse.framesTexture);
    gl.uniform1i(p.fetched.frames, 1);
    gl.activeTexture(gl.TEXTURE2);
    gl.bindTexture(gl.TEXTURE_2D, coarse.recordsTexture);
    gl.uniform1i(p.fetched.records, 2);
    gl.uniform1i(p.fetched.corners, coarse.corners);
    gl.uniform1i(p.fetched.samples, coarse.samplesPerLobe);
    gl.drawElements(gl.TRIANGLES, coarse.indexCount, gl.UNSIGNED_INT, 0);
    gl.bindTexture(gl.TEXTURE_2D, null);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, null);
    gl.activeTexture(gl.TEXTURE0);
    this.lastDrawnInstances = coarse.kept.length - 1;
  }

  /** The coarse copy, built on first use and refreshed from the frames drawn last. */
  private coarseYarn(): CoarseYarn {
    const gl = this.gl;
    let coarse = this.coarse;
    if (!coarse) {
      const samples = coarseSamplesPerLobe(this.rods);
      const template = buildTemplate(this.lobes, samples);
      const kept = coarseVertices(this.rods, coarseStride(this.instanceCount, template.indices.length / 3));
      const indexList = coarseIndices(Math.max(0, kept.length - 1), template);
      const records = gatherRecords(
        this.records!,
        INSTANCE_FLOATS,
        kept,
        new Float32Array(textureFloats(kept.length, COARSE_RECORD_FLOATS)),
        COARSE_RECORD_FLOATS,
      );
      const vao = made(gl.createVertexArray(), 'coarse yarn vao');
      const indices = made(gl.createBuffer(), 'coarse yarn index buffer');
      gl.bindVertexArray(vao);
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indexList, gl.STATIC_DRAW);
      gl.bindVertexArray(null);
      coarse = {
        kept,
        samplesPerLobe: samples,
        corners: template.corners.length / 3,
        indexCount: indexList.length,
        frames: new Float32Array(textureFloats(kept.length, COARSE_FRAME_FLOATS)),
        framesTexture: dataTexture(gl, 'coarse yarn frames', null, kept.length * 3),
        recordsTexture: dataTexture(gl, 'coarse yarn records', records, kept.length * 4),
        indices,
        vao,
        stale: true,
      };
      this.coarse = coarse;
    }
    if (coarse.stale) {
      gatherCoarseFrames(this.frames!.data, coarse.kept, coarse.frames);
      gl.bindTexture(gl.TEXTURE_2D, coarse.framesTexture);
      const rows = coarse.frames.length / 4 / FETCH_ROW_TEXELS;
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, FETCH_ROW_TEXELS, rows, gl.RGBA, gl.FLOAT, coarse.frames);
      gl.bindTexture(gl.TEXTURE_2D, null);
      coarse.stale = false;
    }
    return coarse;
  }

  private dropCoarse(): void {
    const coarse = this.coarse;
    if (!coarse) return;
    const gl = this.gl;
    gl.deleteTexture(coarse.framesTexture);
    gl.deleteTexture(coarse.recordsTexture);
    gl.deleteBuffer(coarse.indices);
    gl.deleteVertexArray(coarse.vao);
    this.coarse = null;
  }

  private bindInstances(p: PassProgram, first: number): void {
    const gl = this.gl;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.frameBuffer);
    FRAME_ATTRIBUTES.forEach((name, i) => {
      const loc = p.attributes.get(name);
      if (loc === undefined) return;
      gl.enableVertexAttribArray(loc);
      gl.vertexAttribPointer(loc, FRAME_SIZES[i]!, gl.FLOAT, false, 40, first * 40 + FRAME_OFFSETS[i]!);
      gl.vertexAttribDivisor(loc, 1);
    });
    gl.bindBuffer(gl.ARRAY_BUFFER, this.instanceBuffer);
    const stride = INSTANCE_FLOATS * 4;
    INSTANCE_ATTRIBUTES.forEach((name, i) => {
      const loc = p.attributes.get(name);
      if (loc === undefined) return;
      gl.enableVertexAttribArray(loc);
      gl.vertexAttribPointer(loc, INSTANCE_SIZES[i]!, gl.FLOAT, false, stride, first * stride + INSTANCE_OFFSETS[i]!);
      gl.vertexAttribDivisor(loc, 1);
    });
  }

  private template(samples: number): GpuTemplate {
    const cached = this.templates.get(samples);
    if (cached) return cached;
    const gl = this.gl;
    const t = buildTemplate(this.lobes, samples);
    const corners = gl.createBuffer();
    if (!corners) throw new Error('template corner buf');
    const indices = gl.createBuffer();
    if (!indices) throw new Error('template idx buf');
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, t.corners, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
    gl.bindVertexArray(null);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, t.indices, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, null);
    const made = { corners, indices, indexCount: t.indices.length };
    this.templates.set(samples, made);
    return made;
  }

  private dropTemplates(): void {
    for (const t of this.templates.values()) {
      this.gl.deleteBuffer(t.corners);
      this.gl.deleteBuffer(t.indices);
    }
    this.templates.clear();
  }

  private program(pass: YarnPass, fetched: boolean): PassProgram {
    const key = fetched ? `${pass} fetched` : pass;
    const cached = this.programs.get(key);
    if (cached) return cached;
    const gl = this.gl;
    const fs = pass === 'shade' ? YARN_FS_SHADE : pass === 'material' ? YARN_FS_MATERIAL : YARN_FS_PREPASS;
    const program = compileProgram(gl, `yarn ${key}`, fetched ? YARN_VS_FETCHED : YARN_VS, fs);
    const attributes = new Map<string, number>();
    for (const name of ['a_corner', ...FRAME_ATTRIBUTES, ...INSTANCE_ATTRIBUTES]) {
      const loc = gl.getAttribLocation(program, name);
      if (loc >= 0) attributes.set(name, loc);
    }
    const p: PassProgram = {
      program,
      fetched: fetched
        ? uniformsNamed(gl, program, {
            frames: 'u_frames',
            records: 'u_records',
            corners: 'u_corners',
            samples: 'u_samplesPerLobe',
          })
        : null,
      u: uniforms(gl, program, UNIFORMS),
      eye: gl.getUniformLocation(program, 'u_eye'),
      ao: gl.getUniformLocation(program, 'u_ao'),
      hasAo: gl.getUniformLocation(program, 'u_hasAo'),
      viewport: gl.getUniformLocation(program, 'u_viewport'),
      attributes,
    };
    this.programs.set(key, p);
    return p;
  }
}

/** Floats of a data texture of FETCH_ROW_TEXELS-wide rows holding count records. */
function textureFloats(count: number, floatsEach: number): number {
  const texels = Math.max(1, (count * floatsEach) / 4);
  return Math.ceil(texels / FETCH_ROW_TEXELS) * FETCH_ROW_TEXELS * 4;
}

function dataTexture(
  gl: WebGL2RenderingContext,
  label: string,
  data: Float32Array<ArrayBuffer> | null,
  texels: number,
): WebGLTexture {
  const t = made(gl.createTexture(), `${label} texture`);
  const rows = Math.max(1, Math.ceil(texels / FETCH_ROW_TEXELS));
  gl.bindTexture(gl.TEXTURE_2D, t);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, FETCH_ROW_TEXELS, rows, 0, gl.RGBA, gl.FLOAT, data);
  gl.bindTexture(gl.TEXTURE_2D, null);
  return t;
}

function uniformsNamed<K extends string>(
  gl: WebGL2RenderingContext,
  program: WebGLProgram,
  names: Record<K, string>,
): Record<K, WebGLUniformLocation> {
  const found = uniforms(gl, program, Object.values(names) as string[]);
  const out = {} as Record<K, WebGLUniformLocation>;
  for (const key of Object.keys(names) as K[]) out[key] = found[names[key]]!;
  return out;
}

function boundingBox(frames: YarnFrames): Float32Array {
  const b = new Float32Array([Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity]);
  for (let c = 0; c < frames.chunkCount; c++) {
    for (let k = 0; k < 3; k++) {
      b[k] = Math.min(b[k]!, frames.boxes[c * 6 + k]!);
      b[3 + k] = Math.max(b[3 + k]!, frames.boxes[c * 6 + 3 + k]!);
    }
  }
  return b;
}

function boxDistance(eye: readonly number[], box: ArrayLike<number>, o: number): number {
  let d = 0;
  for (let k = 0; k < 3; k++) {
    const lo = box[o + k]!;
    const hi = box[o + 3 + k]!;
    const e = eye[k]!;
    const gap = e < lo ? lo - e : e > hi ? e - hi : 0;
    d += gap * gap;
  }
  return Math.sqrt(d);
}
