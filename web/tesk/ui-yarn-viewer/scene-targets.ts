// The yarn scene's render targets: the G-buffer (albedo and sheen, normal, identity, fibre,
// depth) and single-texture targets, each resized only when the size changes and checked
// complete at every size.
import { made } from './gl-util.ts';

function texture(gl: WebGL2RenderingContext, label: string, filter: number): WebGLTexture {
  const t = made(gl.createTexture(), `${label} texture`);
  gl.bindTexture(gl.TEXTURE_2D, t);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return t;
}

function checkComplete(gl: WebGL2RenderingContext, label: string): void {
  const status = gl.checkFramebufferStatus(gl.FRAMEBUFFER);
  if (status !== gl.FRAMEBUFFER_COMPLETE && !gl.isContextLost()) {
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    throw new Error(`${label}: framebuffer incomplete (0x${status.toString(16)}) at this size`);
  }
}

export class RenderTarget {
  readonly texture: WebGLTexture;
  readonly framebuffer: WebGLFramebuffer;
  width = 0;
  height = 0;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    private readonly label: string,
  ) {
    this.texture = texture(gl, label, gl.LINEAR);
    this.framebuffer = made(gl.createFramebuffer(), `${label} framebuffer`);
  }

  resize(width: number, height: number): void {
    if (width === this.width && height === this.height) return;
    const gl = this.gl;
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.texture, 0);
    checkComplete(gl, this.label);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    this.width = width;
    this.height = height;
  }

  destroy(): void {
    this.gl.deleteTexture(this.texture);
    this.gl.deleteFramebuffer(this.framebuffer);
  }
}

// Formats of the deferred layout's colour attachments.
const LAYOUT = [
  { internal: 'RGBA8', format: 'RGBA', type: 'UNSIGNED_BYTE' },
  { internal: 'RGB10_A2', format: 'RGBA', type: 'UNSIGNED_INT_2_10_10_10_REV' },
  { internal: 'RGBA8', format: 'RGBA', type: 'UNSIGNED_BYTE' },
  { internal: 'RGB10_A2', format: 'RGBA', type: 'UNSIGNED_INT_2_10_10_10_REV' },
] as const;

export class GBuffer {
  readonly framebuffer: WebGLFramebuffer;
  readonly albedo: WebGLTexture;
  readonly normal: WebGLTexture;
  readonly identity: WebGLTexture;
  readonly fiber: WebGLTexture;
  readonly depth: WebGLTexture;
  width = 0;
  height = 0;

  constructor(private readonly gl: WebGL2RenderingContext) {
    this.framebuffer = made(gl.createFramebuffer(), 'gbuffer framebuffer');
    [this.albedo, this.normal, this.identity, this.fiber] = LAYOUT.map(() => texture(gl, 'gbuffer', gl.NEAREST)) as [
      WebGLTexture,
      WebGLTexture,
      WebGLTexture,
      WebGLTexture,
    ];
    this.depth = texture(gl, 'gbuffer', gl.NEAREST);
  }

  resize(width: number, height: number): void {
    if (width === this.width && height === this.height) return;
    const gl = this.gl;
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    [this.albedo, this.normal, this.identity, this.fiber].forEach((t, i) => {
      const f = LAYOUT[i]!;
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl[f.internal], width, height, 0, gl[f.format], gl[f.type], null);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0 + i, gl.TEXTURE_2D, t, 0);
    });
    gl.bindTexture(gl.TEXTURE_2D, this.depth);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.DEPTH_COMPONENT24, width, height, 0, gl.DEPTH_COMPONENT, gl.UNSIGNED_INT, null);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.TEXTURE_2D, this.depth, 0);
    gl.drawBuffers([gl.COLOR_ATTACHMENT0, gl.COLOR_ATTACHMENT1, gl.COLOR_ATTACHMENT2, gl.COLOR_ATTACHMENT3]);
    checkComplete(gl, 'gbuffer');
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.bindTexture(gl.TEXTURE_2D, null);
    this.width = width;
    this.height = height;
  }

  /** Binds the G-buffer and clears it: white albedo where no yarn is, far depth. */
  bindCleared(): void {
    const gl = this.gl;
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.viewport(0, 0, this.width, this.height);
    gl.clearBufferfv(gl.COLOR, 0, [1, 1, 1, 0]);
    gl.clearBufferfv(gl.COLOR, 1, [0.5, 0.5, 1, 0]);
    gl.clearBufferfv(gl.COLOR, 2, [0, 0, 0, 0]);
    gl.clearBufferfv(gl.COLOR, 3, [0, 0, 0, 0]);
    gl.clearBufferfv(gl.DEPTH, 0, [1]);
  }

  destroy(): void {
    const gl = this.gl;
    for (const t of [this.albedo, this.normal, this.identity, this.fiber, this.depth]) gl.deleteTexture(t);
    gl.deleteFramebuffer(this.framebuffer);
  }
}
