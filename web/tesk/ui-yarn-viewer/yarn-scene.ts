// YarnScene: the finished yarn picture. The yarn's material pass fills a G-buffer; ambient
// occlusion with bent normals, the deferred lighting (the yarn shading model), ink outlines
// between tubes and around the silhouette, and FXAA onto the screen follow as full-screen
// passes. Before drawing it picks the cross-section's ring samples from the tube's width on
// screen. Owns its passes and targets; destroy() deletes them.
// A moving frame (a software renderer's while the picture moves) draws the coarse yarn into
// targets of half the size, with neither occlusion nor outlines, and a bilinear copy scales
// it up.
import { mat4Invert, multiply, type Mat4 } from './mat4.ts';
import { intoModel } from './orbit-camera.ts';
import { nextRingLevel, RING_SAMPLE_LEVELS, tubeWidthPx } from './ring-levels.ts';
import {
  AO_BLUR_FS,
  AO_FS,
  aoKernel,
  COPY_FS,
  FullscreenPass,
  FXAA_FS,
  gbufferTextures,
  LIGHT_FS,
  OUTLINE_FS,
  seededRandom,
} from './scene-passes.ts';
import { GBuffer, RenderTarget } from './scene-targets.ts';
import type { YarnRenderer } from './yarn-renderer.ts';

export interface SceneView {
  mvp: Mat4;
  proj: Mat4;
  view: Mat4;
  eye: readonly [number, number, number];
  model?: Mat4;
}

// Side of a moving frame's targets, as a fraction of the screen's.
export const MOVING_SCALE = 0.5;

export const OUTLINE_INK = Object.freeze([0.09, 0.09, 0.11] as const);

export class OutlinePass {
  widthPx = 1.5;
  widthPerRadius = 0.15;
  strength = 0.8;
  normalWeight = 0;
  private threshold = 16 * 2 * 0.25;
  readonly pass: FullscreenPass;

  constructor(gl: WebGL2RenderingContext) {
    this.pass = new FullscreenPass(gl, 'outline', OUTLINE_FS, 'alpha');
  }

  setSubdivisionMultiplier(multiplier: number): void {
    if (!(multiplier > 0)) throw new Error(`outline: subdivisionMultiplier must be positive, got ${multiplier}`);
    this.threshold = 16 * multiplier * 0.25;
  }

  draw(g: GBuffer, width: number, height: number, proj: Mat4, yarnRadius: number): void {
    this.pass.draw({ u_depth: g.depth, u_normal: g.normal, u_identity: g.identity }, (p) => {
      const gl = p.gl;
      gl.uniformMatrix4fv(p.uniform('u_proj'), false, proj);
      gl.uniform2f(p.uniform('u_texel'), 1 / width, 1 / height);
      gl.uniform1f(p.uniform('u_widthPx'), this.widthPx);
      gl.uniform1f(p.uniform('u_pxPerWorld'), 0.5 * proj[5]! * height);
      gl.uniform1f(p.uniform('u_radius'), yarnRadius);
      gl.uniform1f(p.uniform('u_threshold'), this.threshold);
      gl.uniform1f(p.uniform('u_strength'), this.strength);
      gl.uniform1f(p.uniform('u_normalWeight'), this.normalWeight);
      gl.uniform3f(p.uniform('u_ink'), OUTLINE_INK[0], OUTLINE_INK[1], OUTLINE_INK[2]);
    });
  }

  destroy(): void {
    this.pass.destroy();
  }
}

export class YarnScene {
  aoEnabled = true;
  outlinesEnabled = true;
  aoRadiusScale = 3;
  readonly outline: OutlinePass;
  lastTubeWidthPx = 0;
  private level = RING_SAMPLE_LEVELS.length - 1;
  private prewarmed = false;
  private readonly gbuffer: GBuffer;
  private readonly lighting: RenderTarget;
  private readonly aoTarget: RenderTarget;
  private readonly aoBlurTarget: RenderTarget;
  private readonly aoPass: FullscreenPass;
  private readonly aoBlurPass: FullscreenPass;
  private readonly lightPass: FullscreenPass;
  private readonly fxaaPass: FullscreenPass;
  private readonly kernel: Float32Array;
  private moving: { gbuffer: GBuffer; lighting: RenderTarget; copy: FullscreenPass } | null = null;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    private readonly yarn: YarnRenderer,
    aoSeed: number | null = null,
  ) {
    this.gbuffer = new GBuffer(gl);
    this.lighting = new RenderTarget(gl, 'lighting');
    this.aoTarget = new RenderTarget(gl, 'ao');
    this.aoBlurTarget = new RenderTarget(gl, 'ao blur');
    this.aoPass = new FullscreenPass(gl, 'ao', AO_FS, 'off');
    this.aoBlurPass = new FullscreenPass(gl, 'ao blur', AO_BLUR_FS, 'off');
    this.lightPass = new FullscreenPass(gl, 'deferred light', LIGHT_FS, 'off');
    this.fxaaPass = new FullscreenPass(gl, 'fxaa', FXAA_FS, 'off');
    this.outline = new OutlinePass(gl);
    // Fresh each scene unless a test fixes the seed, so no pattern settles into the picture.
    this.kernel = aoKernel(aoSeed === null ? Math.random : seededRandom(aoSeed));
  }

  get ringSamples(): number {
    return RING_SAMPLE_LEVELS[this.level]!;
  }

  /** Draws one frame at width x height; a moving frame is the cheap one. */
  render(view: SceneView, width: number, height: number, moving = false): void {
    if (moving) {
      const gl = this.gl;
      this.moving ??= {
        gbuffer: new GBuffer(gl),
        lighting: new RenderTarget(gl, 'moving lighting'),
        copy: new FullscreenPass(gl, 'copy', COPY_FS, 'off'),
      };
      const w = Math.max(1, Math.round(width * MOVING_SCALE));
      const h = Math.max(1, Math.round(height * MOVING_SCALE));
      this.compose(view, w, h, this.moving.gbuffer, this.moving.lighting, false);
      this.target(null, width, height);
      this.moving.copy.draw({ u_image: this.moving.lighting.texture }, () => {});
      return;
    }
    this.compose(view, width, height, this.gbuffer, this.lighting, true);
    this.target(null, width, height);
    this.fxaaPass.draw({ u_image: this.lighting.texture }, (p) => {
      this.gl.uniform2f(p.uniform('u_texel'), 1 / width, 1 / height);
    });
  }

  /** The yarn shaded into lighting at its size; the full frame adds occlusion and outlines. */
  private compose(
    view: SceneView,
    width: number,
    height: number,
    g: GBuffer,
    lighting: RenderTarget,
    full: boolean,
  ): void {
    const gl = this.gl;
    const yarn = this.yarn;
    const pxPerWorld = 0.5 * view.proj[5]! * height;
    yarn.setPixelsPerWorldUnit(pxPerWorld);
    const hasYarn = yarn.maxRodRadius > 0 && yarn.vertexCount > 1;
    if (hasYarn && full) {
      if (!this.prewarmed) {
        yarn.prewarmTemplates(RING_SAMPLE_LEVELS);
        this.prewarmed = true;
      }
      const model = view.model;
      const eyeModel = model ? intoModel(model, view.eye) : view.eye;
      const width = tubeWidthPx(yarn.maxRodRadius, pxPerWorld, yarn.nearestDistanceToEye(eyeModel));
      this.level = nextRingLevel(width, this.level);
      this.lastTubeWidthPx = width;
      yarn.setRingSamples(RING_SAMPLE_LEVELS[this.level]!);
    }
    g.resize(width, height);
    lighting.resize(width, height);
    g.bindCleared();
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LESS);
    gl.depthMask(true);
    gl.disable(gl.BLEND);
    yarn.setAo(null);
    yarn.draw(view.mvp, view.eye, 'material', view.model, full ? 'full' : 'coarse');
    const aoOn = full && this.aoEnabled && hasYarn;
    if (aoOn) {
      this.aoTarget.resize(width, height);
      this.aoBlurTarget.resize(width, height);
      this.target(this.aoTarget.framebuffer, width, height);
      const radius = yarn.maxRodRadius * this.aoRadiusScale;
      this.aoPass.draw({ u_depth: g.depth, u_normal: g.normal }, (p) => {
        gl.uniformMatrix4fv(p.uniform('u_proj'), false, view.proj);
        gl.uniformMatrix4fv(p.uniform('u_view'), false, view.view);
        gl.uniform3fv(p.uniform('u_kernel'), this.kernel);
        gl.uniform1f(p.uniform('u_radius'), radius);
      });
      this.target(this.aoBlurTarget.framebuffer, width, height);
      this.aoBlurPass.draw({ u_ao: this.aoTarget.texture }, (p) => {
        gl.uniform2f(p.uniform('u_texel'), 1 / width, 1 / height);
      });
    }
    this.target(lighting.framebuffer, width, height);
    const invViewProj = mat4Invert(multiply(view.proj, view.view));
    this.lightPass.draw({ ...gbufferTextures(g), u_ao: aoOn ? this.aoBlurTarget.texture : null }, (p) => {
      gl.uniform1f(p.uniform('u_hasAo'), aoOn ? 1 : 0);
      gl.uniformMatrix4fv(p.uniform('u_invViewProj'), false, invViewProj);
      gl.uniform3f(p.uniform('u_eye'), view.eye[0], view.eye[1], view.eye[2]);
    });
    if (full && this.outlinesEnabled && hasYarn) this.outline.draw(g, width, height, view.proj, yarn.maxRodRadius);
  }

  destroy(): void {
    this.gbuffer.destroy();
    for (const t of [this.lighting, this.aoTarget, this.aoBlurTarget]) t.destroy();
    for (const p of [this.aoPass, this.aoBlurPass, this.lightPass, this.fxaaPass]) p.destroy();
    this.outline.destroy();
    this.moving?.gbuffer.destroy();
    this.moving?.lighting.destroy();
    this.moving?.copy.destroy();
    this.moving = null;
  }

  private target(framebuffer: WebGLFramebuffer | null, width: number, height: number): void {
    this.gl.bindFramebuffer(this.gl.FRAMEBUFFER, framebuffer);
    this.gl.viewport(0, 0, width, height);
  }
}
