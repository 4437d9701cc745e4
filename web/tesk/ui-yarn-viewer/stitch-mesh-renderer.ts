// StitchMeshRenderer: the fabric mesh while it settles and whenever no yarn is shown. Faces
// are translucent (alpha 0.8), lit by the hemisphere and the key light; edges are screen-space
// quads of a fixed pixel width, pulled slightly towards the camera. Owns its WebGL objects.
import { fabricLayout, cornerGeometry, type FabricLayout, type StitchMeshDraw } from './fabric-geometry.ts';
import { compileProgram, uniforms } from './gl-util.ts';
import { GROUND_FILL, SKY_FILL, YARN_LIGHT_DIR } from './shading-glsl.ts';

const vec = (v: readonly number[]) => `vec3(${v.map((x) => x.toFixed(4)).join(', ')})`;

const FACE_VS = `#version 300 es
in vec3 a_pos; in vec3 a_normal; in vec3 a_color;
uniform mat4 u_mvp; uniform mat4 u_model;
out vec3 v_normal; out vec3 v_color;
void main() {
  gl_Position = u_mvp * vec4(a_pos, 1.0);
  v_normal = mat3(u_model) * a_normal;
  v_color = a_color;
}`;
const FACE_FS = `#version 300 es
precision highp float;
in vec3 v_normal; in vec3 v_color;
out vec4 o_color;
void main() {
  vec3 n = normalize(v_normal);
  vec3 l = normalize(${vec(YARN_LIGHT_DIR)});
  vec3 hemi = mix(${vec(GROUND_FILL)}, ${vec(SKY_FILL)}, abs(n.z) * 0.5 + 0.5);
  o_color = vec4(v_color * (hemi + abs(dot(n, l)) * 0.7) / 1.38, 0.8);
}`;
const EDGE_VS = `#version 300 es
in vec2 a_quad; in vec3 a_a; in vec3 a_b;
uniform mat4 u_mvp; uniform vec2 u_viewport; uniform float u_width;
void main() {
  vec4 ca = u_mvp * vec4(a_a, 1.0);
  vec4 cb = u_mvp * vec4(a_b, 1.0);
  vec2 sa = ca.xy / ca.w * 0.5 * u_viewport;
  vec2 sb = cb.xy / cb.w * 0.5 * u_viewport;
  vec2 d = sb - sa;
  vec2 dir = length(d) < 1e-5 ? vec2(1.0, 0.0) : normalize(d);
  vec2 side = vec2(-dir.y, dir.x) * a_quad.y * u_width * 0.5;
  vec4 c = a_quad.x < 0.5 ? ca : cb;
  c.xy += side / (0.5 * u_viewport) * c.w;
  c.z -= 0.0003 * c.w;
  gl_Position = c;
}`;
const EDGE_FS = `#version 300 es
precision highp float;
out vec4 o_color;
void main() { o_color = vec4(0.15, 0.15, 0.15, 1.0); }`;

function buffer(gl: WebGL2RenderingContext): WebGLBuffer {
  const b = gl.createBuffer();
  if (!b) throw new Error('stitch mesh: buffer allocation failed');
  return b;
}

export class StitchMeshRenderer {
  private layout: FabricLayout | null = null;
  private corners: Float32Array | null = null;
  private readonly faceProgram: WebGLProgram;
  private readonly edgeProgram: WebGLProgram;
  private readonly faceU;
  private readonly edgeU;
  private readonly faceVao: WebGLVertexArrayObject;
  private readonly edgeVao: WebGLVertexArrayObject;
  private readonly positionBuffer: WebGLBuffer;
  private readonly normalBuffer: WebGLBuffer;
  private readonly colorBuffer: WebGLBuffer;
  private readonly indexBuffer: WebGLBuffer;
  private readonly edgeBuffer: WebGLBuffer;
  private readonly quadBuffer: WebGLBuffer;
  private hasPositions = false;

  constructor(private readonly gl: WebGL2RenderingContext) {
    this.faceProgram = compileProgram(gl, 'stitch mesh faces', FACE_VS, FACE_FS);
    this.edgeProgram = compileProgram(gl, 'stitch mesh edges', EDGE_VS, EDGE_FS);
    this.faceU = uniforms(gl, this.faceProgram, ['u_mvp', 'u_model'] as const);
    this.edgeU = uniforms(gl, this.edgeProgram, ['u_mvp', 'u_viewport', 'u_width'] as const);
    const faceVao = gl.createVertexArray();
    const edgeVao = gl.createVertexArray();
    if (!faceVao || !edgeVao) throw new Error('stitch mesh: vertex array allocation failed');
    this.faceVao = faceVao;
    this.edgeVao = edgeVao;
    this.positionBuffer = buffer(gl);
    this.normalBuffer = buffer(gl);
    this.colorBuffer = buffer(gl);
    this.indexBuffer = buffer(gl);
    this.edgeBuffer = buffer(gl);
    this.quadBuffer = buffer(gl);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.quadBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, -1, 0, 1, 1, -1, 1, 1]), gl.STATIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
  }

  get isDrawable(): boolean {
    return this.layout !== null && this.hasPositions;
  }

  setMesh(mesh: StitchMeshDraw): void {
    const gl = this.gl;
    const layout = fabricLayout(mesh);
    const colors = new Float32Array(layout.corners.length * 3);
    for (let i = 0; i < layout.corners.length; i++) {
      const f = layout.cornerFace[i]!;
      colors.set([mesh.faceColors[f * 3]!, mesh.faceColors[f * 3 + 1]!, mesh.faceColors[f * 3 + 2]!], i * 3);
    }
    this.layout = layout;
    this.hasPositions = false;
    const n = layout.corners.length;
    gl.bindVertexArray(null);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.positionBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, n * 12, gl.DYNAMIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.normalBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, n * 12, gl.DYNAMIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.colorBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, colors, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.edgeBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, layout.edges.length * 12, gl.DYNAMIC_DRAW);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, this.indexBuffer);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, layout.triangles, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, null);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
  }

  setPositions(positions: ArrayLike<number>, stride: number): void {
    const layout = this.layout;
    if (!layout) throw new Error('stitch mesh: positions before the mesh');
    let nodes = 0;
    for (const node of layout.corners) nodes = Math.max(nodes, node + 1);
    if (positions.length < nodes * stride) {
      throw new Error(`stitch mesh: ${Math.floor(positions.length / stride)} positions for ${nodes} nodes`);
    }
    const gl = this.gl;
    const geometry = cornerGeometry(layout, positions, stride);
    this.corners = geometry.positions;
    const ends = new Float32Array(layout.edges.length * 3);
    for (let i = 0; i < layout.edges.length; i++)
      ends.set(geometry.positions.subarray(layout.edges[i]! * 3, layout.edges[i]! * 3 + 3), i * 3);
    gl.bindVertexArray(null);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.positionBuffer);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, geometry.positions);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.normalBuffer);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, geometry.normals);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.edgeBuffer);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, ends);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
    this.hasPositions = true;
  }

  cornerPositions(): Float32Array {
    if (!this.corners) throw new Error('stitch mesh: corner positions before any positions');
    return this.corners;
  }

  draw(options: { mvp: Float32Array; model?: Float32Array; viewport: [number, number]; edgeWidthPx: number }): void {
    const gl = this.gl;
    const layout = this.layout;
    if (!layout || !this.hasPositions) throw new Error('stitch mesh: drawn before its mesh and positions');
    const attrib = (
      program: WebGLProgram,
      name: string,
      buf: WebGLBuffer,
      size: number,
      stride: number,
      offset: number,
      divisor: number,
    ) => {
      const loc = gl.getAttribLocation(program, name);
      if (loc < 0) return;
      gl.bindBuffer(gl.ARRAY_BUFFER, buf);
      gl.enableVertexAttribArray(loc);
      gl.vertexAttribPointer(loc, size, gl.FLOAT, false, stride, offset);
      gl.vertexAttribDivisor(loc, divisor);
    };
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LESS);
    gl.depthMask(true);
    gl.disable(gl.BLEND);
    gl.useProgram(this.edgeProgram);
    gl.uniformMatrix4fv(this.edgeU.u_mvp, false, options.mvp);
    gl.uniform2f(this.edgeU.u_viewport, options.viewport[0], options.viewport[1]);
    gl.uniform1f(this.edgeU.u_width, options.edgeWidthPx);
    gl.bindVertexArray(this.edgeVao);
    attrib(this.edgeProgram, 'a_quad', this.quadBuffer, 2, 8, 0, 0);
    attrib(this.edgeProgram, 'a_a', this.edgeBuffer, 3, 24, 0, 1);
    attrib(this.edgeProgram, 'a_b', this.edgeBuffer, 3, 24, 12, 1);
    gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, layout.edges.length / 2);
    gl.useProgram(this.faceProgram);
    gl.uniformMatrix4fv(this.faceU.u_mvp, false, options.mvp);
    gl.uniformMatrix4fv(
      this.faceU.u_model,
      false,
      options.model ?? new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]),
    );
    gl.bindVertexArray(this.faceVao);
    attrib(this.faceProgram, 'a_pos', this.positionBuffer, 3, 12, 0, 0);
    attrib(this.faceProgram, 'a_normal', this.normalBuffer, 3, 12, 0, 0);
    attrib(this.faceProgram, 'a_color', this.colorBuffer, 3, 12, 0, 0);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, this.indexBuffer);
    gl.depthMask(false);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.drawElements(gl.TRIANGLES, layout.triangles.length, gl.UNSIGNED_INT, 0);
    gl.depthMask(true);
    gl.disable(gl.BLEND);
    gl.bindVertexArray(null);
  }

  destroy(): void {
    const gl = this.gl;
    gl.deleteProgram(this.faceProgram);
    gl.deleteProgram(this.edgeProgram);
    gl.deleteVertexArray(this.faceVao);
    gl.deleteVertexArray(this.edgeVao);
    for (const b of [
      this.positionBuffer,
      this.normalBuffer,
      this.colorBuffer,
      this.indexBuffer,
      this.edgeBuffer,
      this.quadBuffer,
    ]) {
      gl.deleteBuffer(b);
    }
    this.layout = null;
  }
}
