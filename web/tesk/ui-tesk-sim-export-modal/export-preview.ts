// tesk-sim-export-preview: a small WebGL2 view of what a 3-D export writes: a tube mesh shaded
// with the 3-D view's light, or the yarn's curves as flat-coloured lines. Orbit by dragging,
// move in and out with the wheel; draws once per animation frame when asked to.
import { LitElement, css, html, type PropertyValues } from 'lit';
import type { TriangleMesh, YarnCurves } from '../yarn-export/api.ts';
import { GROUND_FILL, SKY_FILL, YARN_LIGHT_DIR, curveLineIndices, multiply } from '../ui-yarn-viewer/api.ts';
import { PreviewCamera } from './preview-camera.ts';

const vec = (v: readonly number[]) => `vec3(${v.map((x) => x.toFixed(4)).join(', ')})`;

const VERTEX = `#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 a_color;
uniform mat4 u_mvp;
out vec3 v_normal;
out vec3 v_color;
void main() {
  v_normal = a_normal;
  v_color = a_color;
  gl_Position = u_mvp * vec4(a_position, 1.0);
}`;

const FRAGMENT = `#version 300 es
precision highp float;
in vec3 v_normal;
in vec3 v_color;
uniform float u_shaded;
out vec4 o_color;
const vec3 LIGHT_DIR = ${vec(YARN_LIGHT_DIR)};
const vec3 SKY_FILL = ${vec(SKY_FILL)};
const vec3 GROUND_FILL = ${vec(GROUND_FILL)};
void main() {
  vec3 n = normalize(v_normal);
  vec3 l = normalize(LIGHT_DIR);
  vec3 hemi = mix(GROUND_FILL, SKY_FILL, abs(n.z) * 0.5 + 0.5);
  vec3 lit = v_color * (hemi + abs(dot(n, l)) * 0.7) / 1.38;
  o_color = vec4(mix(v_color, lit, u_shaded), 1.0);
}`;

interface Upload {
  buffers: WebGLBuffer[];
  vao: WebGLVertexArrayObject;
  count: number;
  mode: 'triangles' | 'lines';
}

export class TeskSimExportPreview extends LitElement {
  static override properties = {
    mesh: { attribute: false },
    curves: { attribute: false },
  };
  static override styles = css`
    :host {
      display: block;
      width: 100%;
      height: 100%;
      position: relative;
    }
    canvas {
      display: block;
      width: 100%;
      height: 100%;
      touch-action: none;
      cursor: grab;
      border-radius: var(--tolva-radius-sm, 4px);
    }
    canvas.dragging {
      cursor: grabbing;
    }
  `;

  declare mesh: TriangleMesh | null;
  declare curves: YarnCurves | null;

  readonly camera = new PreviewCamera();
  /** What the last frame drew: 'triangles' for a mesh, 'lines' for curves. */
  drawnMode: 'triangles' | 'lines' | null = null;
  framesDrawn = 0;
  private gl: WebGL2RenderingContext | null = null;
  private program: WebGLProgram | null = null;
  private upload: Upload | null = null;
  private frameRequest = 0;
  private resizeObserver: ResizeObserver | null = null;
  private drag: { id: number; x: number; y: number } | null = null;

  constructor() {
    super();
    this.mesh = null;
    this.curves = null;
  }

  override render() {
    return html`<canvas
      @pointerdown=${this.onPointerDown}
      @pointermove=${this.onPointerMove}
      @pointerup=${this.onPointerUp}
      @pointercancel=${this.onPointerUp}
      @wheel=${this.onWheel}
    ></canvas>`;
  }

  private canvas(): HTMLCanvasElement {
    return this.renderRoot.querySelector('canvas')!;
  }

  protected override firstUpdated(): void {
    const canvas = this.canvas();
    const gl = canvas.getContext('webgl2', { antialias: true, alpha: false });
    if (!gl) throw new Error('tesk-sim-export-preview: WebGL 2 not available');
    this.gl = gl;
    this.program = linkProgram(gl);
    this.resizeObserver = new ResizeObserver(() => this.requestDraw());
    this.resizeObserver.observe(canvas);
  }

  protected override updated(changed: PropertyValues<this>): void {
    if (!this.gl || !(changed.has('mesh') || changed.has('curves'))) return;
    if (this.mesh && this.curves) throw new Error('tesk-sim-export-preview: give a mesh or curves, not both');
    this.freeUpload();
    const gl = this.gl;
    if (this.mesh) {
      const { positions, normals, colors, indices } = this.mesh;
      this.upload = uploadArrays(gl, positions, normals, colors, indices, 'triangles');
      this.camera.frame(positions);
    } else if (this.curves) {
      const { positions, curveLengths, colors } = this.curves;
      const normals = new Float32Array(positions.length);
      for (let i = 2; i < normals.length; i += 3) normals[i] = 1;
      const lines = curveLineIndices(positions.length / 3, curveLengths);
      this.upload = uploadArrays(gl, positions, normals, colors, lines, 'lines');
      this.camera.frame(positions);
    }
    this.requestDraw();
  }

  requestDraw(): void {
    if (this.frameRequest !== 0) return;
    this.frameRequest = requestAnimationFrame(() => {
      this.frameRequest = 0;
      this.draw();
    });
  }

  private draw(): void {
    const gl = this.gl;
    const canvas = this.renderRoot.querySelector('canvas');
    if (!gl || !canvas || !this.program || gl.isContextLost()) return;
    const dpr = Math.max(1, window.devicePixelRatio || 1);
    const rect = canvas.getBoundingClientRect();
    const width = Math.max(1, Math.round(rect.width * dpr));
    const height = Math.max(1, Math.round(rect.height * dpr));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    gl.viewport(0, 0, width, height);
    gl.clearColor(1, 1, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    this.framesDrawn++;
    const upload = this.upload;
    if (!upload) {
      this.drawnMode = null;
      return;
    }
    gl.enable(gl.DEPTH_TEST);
    gl.useProgram(this.program);
    const { projection, view } = this.camera.matrices(width / height);
    gl.uniformMatrix4fv(gl.getUniformLocation(this.program, 'u_mvp'), false, multiply(projection, view));
    gl.uniform1f(gl.getUniformLocation(this.program, 'u_shaded'), upload.mode === 'triangles' ? 1 : 0);
    gl.bindVertexArray(upload.vao);
    gl.drawElements(upload.mode === 'triangles' ? gl.TRIANGLES : gl.LINES, upload.count, gl.UNSIGNED_INT, 0);
    gl.bindVertexArray(null);
    this.drawnMode = upload.mode;
  }

  private onPointerDown = (event: PointerEvent) => {
    this.drag = { id: event.pointerId, x: event.clientX, y: event.clientY };
    this.canvas().setPointerCapture(event.pointerId);
    this.canvas().classList.add('dragging');
  };

  private onPointerMove = (event: PointerEvent) => {
    const drag = this.drag;
    if (!drag || drag.id !== event.pointerId) return;
    this.camera.drag(event.clientX - drag.x, event.clientY - drag.y);
    drag.x = event.clientX;
    drag.y = event.clientY;
    this.requestDraw();
  };

  private onPointerUp = (event: PointerEvent) => {
    if (this.drag?.id !== event.pointerId) return;
    this.drag = null;
    this.canvas().classList.remove('dragging');
  };

  private onWheel = (event: WheelEvent) => {
    event.preventDefault();
    if (this.camera.wheel(event.deltaY)) this.requestDraw();
  };

  private freeUpload(): void {
    const gl = this.gl;
    const upload = this.upload;
    this.upload = null;
    if (!gl || !upload) return;
    for (const buffer of upload.buffers) gl.deleteBuffer(buffer);
    gl.deleteVertexArray(upload.vao);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    if (this.frameRequest !== 0) cancelAnimationFrame(this.frameRequest);
    this.frameRequest = 0;
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    this.freeUpload();
    const gl = this.gl;
    if (gl) {
      if (this.program) gl.deleteProgram(this.program);
      gl.getExtension('WEBGL_lose_context')?.loseContext();
    }
    this.program = null;
    this.gl = null;
  }
}

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const shader = gl.createShader(type);
  if (!shader) throw new Error('tesk-sim-export-preview: createShader failed');
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = gl.getShaderInfoLog(shader) ?? '';
    gl.deleteShader(shader);
    throw new Error(`tesk-sim-export-preview: ${log}`);
  }
  return shader;
}

function linkProgram(gl: WebGL2RenderingContext): WebGLProgram {
  const vertex = compile(gl, gl.VERTEX_SHADER, VERTEX);
  const fragment = compile(gl, gl.FRAGMENT_SHADER, FRAGMENT);
  const program = gl.createProgram();
  gl.attachShader(program, vertex);
  gl.attachShader(program, fragment);
  gl.linkProgram(program);
  gl.deleteShader(vertex);
  gl.deleteShader(fragment);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    const log = gl.getProgramInfoLog(program) ?? '';
    gl.deleteProgram(program);
    throw new Error(`tesk-sim-export-preview: ${log}`);
  }
  return program;
}

function uploadArrays(
  gl: WebGL2RenderingContext,
  positions: Float32Array,
  normals: Float32Array,
  colors: Float32Array,
  indices: Uint32Array,
  mode: 'triangles' | 'lines',
): Upload {
  const vao = gl.createVertexArray();
  gl.bindVertexArray(vao);
  const buffers = [positions, normals, colors].map((data, location) => {
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(location);
    gl.vertexAttribPointer(location, 3, gl.FLOAT, false, 0, 0);
    return buffer;
  });
  const elements = gl.createBuffer();
  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, elements);
  gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
  gl.bindVertexArray(null);
  return { buffers: [...buffers, elements], vao, count: indices.length, mode };
}
