// The drawing side of the 3-D view: the WebGL2 context's renderers, the orbit camera, the
// dirty-flag frame, the yarn's rods and simulation frames, and picture capture. The element
// hands it its canvas and size; the session (orchestration) drives it through SessionDrawing.
// On a software renderer a full yarn frame takes the better part of a second, so while the
// camera or the simulated yarn moves the view draws the scene's cheap moving frame, and the
// full frame once they have rested for the interaction window. Where no name says software,
// the view goes by what its own full frames cost (frame-cost.ts).
import { isSoftwareRenderer } from '../../tolva/base/graphics-device.ts';
import type { Yarn } from '../chart-model/api.ts';
import type { ColorRun, YarnCenterlines } from '../engine-tesk-topology/api.ts';
import { isAsyncBackend, type AnyYarnSimBackend } from '../sim-orchestration/api.ts';
import { buildYarnRods } from './build-rods.ts';
import { captureSize, flipRows, type CapturedImage } from './capture.ts';
import type { StitchMeshDraw } from './fabric-geometry.ts';
import { FrameCost } from './frame-cost.ts';
import { multiply } from './mat4.ts';
import { intoModel, meshNearFar, OrbitCamera, projection, yarnNearFar, FIELD_OF_VIEW } from './orbit-camera.ts';
import type { SessionDrawing } from './sim-session.ts';
import { StitchMeshRenderer } from './stitch-mesh-renderer.ts';
import { YarnRenderer } from './yarn-renderer.ts';
import { YarnScene } from './yarn-scene.ts';

export const INTERACTION_WINDOW_MS = 140;
export const OUTLINE_WIDTH_CSS = 1.5;

export interface ViewSettings {
  backside: boolean;
  outlines: boolean;
  plainTubes: boolean;
  subdivisionMultiplier: number;
}

export interface YarnViewDeps {
  yarns(): readonly Yarn[];
  splitColorRuns(lines: YarnCenterlines): ColorRun[][];
  settings(): ViewSettings;
  devicePixelRatio(): number;
  now(): number;
  // A seed for the occlusion kernel (tests only); null draws it at random.
  aoSeed(): number | null;
  // The graphics device the simulation's engines were chosen on (null before the choice): a
  // webview that masks its WebGL renderer's name still names the device there.
  graphicsDevice(): string | null;
}

export type FrameKind = 'full' | 'moving';

interface PendingCapture {
  pxPerCss: number;
  resolve(image: CapturedImage): void;
  reject(error: Error): void;
}

export class YarnView implements SessionDrawing {
  readonly camera = new OrbitCamera();
  dirty = true;
  canvasW = 0;
  canvasH = 0;
  hidden = false;
  contextLost = false;
  aoEnabled = true;
  aoRadiusScale = 3;
  private mesh: StitchMeshRenderer | null = null;
  private yarn: YarnRenderer | null = null;
  private scene: YarnScene | null = null;
  private shownLines: YarnCenterlines | null = null;
  private positionsScratch: Float32Array | null = null;
  private capturePending: PendingCapture | null = null;
  private lastInputMs = -Infinity;
  // A camera change no frame has drawn yet: its frame is a moving one however late it comes (a
  // loaded machine can draw it after the interaction window).
  private inputSinceDraw = false;
  private lastYarnMoveMs = -Infinity;
  private interacting = false;
  private movingFrames = false;
  framesDrawn = 0;
  // The kind of the last yarn frame drawn (null before one); tests read it.
  lastFrameKind: FrameKind | null = null;
  private readonly contextIsSoftware: boolean;
  readonly frameCost = new FrameCost();

  constructor(
    private context: WebGL2RenderingContext | null,
    private readonly canvas: HTMLCanvasElement,
    private readonly deps: YarnViewDeps,
  ) {
    const gl = context;
    this.contextIsSoftware = gl !== null && isSoftwareRenderer(rendererName(gl));
    if (!gl) return;
    gl.enable(gl.DEPTH_TEST);
    gl.clearColor(1, 1, 1, 1);
    gl.getExtension('EXT_color_buffer_float');
    this.mesh = new StitchMeshRenderer(gl);
  }

  /** Whether the picture is drawn in software, by the context's renderer or the device. */
  get softwareRenderer(): boolean {
    return this.contextIsSoftware || isSoftwareRenderer(this.deps.graphicsDevice() ?? '');
  }

  /** Whether to draw cheap frames while the picture moves: in software, or where full frames cost too much. */
  get cheapMovingFrames(): boolean {
    return this.softwareRenderer || this.frameCost.overBudget;
  }

  gl(): WebGL2RenderingContext | null {
    return this.contextLost ? null : this.context;
  }

  get yarnRenderer(): YarnRenderer | null {
    return this.yarn;
  }

  get sceneForTests(): YarnScene | null {
    return this.scene;
  }

  markDirty(): void {
    this.dirty = true;
  }

  cameraChanged(changed: boolean): void {
    if (!changed) return;
    this.dirty = true;
    this.lastInputMs = this.deps.now();
    this.inputSinceDraw = true;
  }

  resize(cssW: number, cssH: number): void {
    const dpr = this.deps.devicePixelRatio();
    if (!(cssW > 0 && cssH > 0)) return;
    const [w, h] = [Math.round(cssW * dpr), Math.round(cssH * dpr)];
    if (w !== this.canvasW || h !== this.canvasH) this.frameCost.restart();
    this.canvasW = w;
    this.canvasH = h;
    this.dirty = true;
  }

  // --- SessionDrawing ---

  setMesh(draw: StitchMeshDraw): void {
    this.mesh?.setMesh(draw);
  }

  showMeshPositions(positions: ArrayLike<number>, stride: number): void {
    this.mesh?.setPositions(positions, stride);
  }

  frameOnMesh(): void {
    if (this.mesh?.isDrawable) this.camera.frame(this.mesh.cornerPositions());
    this.dirty = true;
  }

  frameOn(points: ArrayLike<number>): void {
    this.camera.frame(points);
    this.dirty = true;
  }

  setupYarn(lines: YarnCenterlines, metresPerUnit: number): void {
    const gl = this.gl();
    if (!gl) return;
    const rods = buildYarnRods(
      lines,
      this.deps.splitColorRuns(lines),
      this.deps.yarns(),
      metresPerUnit,
      this.deps.settings().plainTubes,
    );
    this.yarn ??= new YarnRenderer(gl);
    this.yarn.initMesh(rods, lines.positions);
    this.shownLines = lines;
    // Other yarn costs otherwise.
    this.frameCost.restart();
    this.dirty = true;
  }

  cleanupYarn(): void {
    this.scene?.destroy();
    this.scene = null;
    this.yarn?.destroy();
    this.yarn = null;
    this.shownLines = null;
    this.positionsScratch = null;
    this.dirty = true;
  }

  hasYarn(): boolean {
    return this.yarn !== null && this.yarn.vertexCount > 0;
  }

  uploadSimFrame(backend: AnyYarnSimBackend, metresPerUnit: number): void {
    const yarn = this.yarn;
    if (!yarn) return;
    if (isAsyncBackend(backend) && backend.hasRenderVertData()) {
      const data = backend.getRenderVertData();
      if (data.length !== yarn.vertDataLength) {
        throw new Error(`There are ${data.length} renderer values where ${yarn.vertDataLength} are needed.`);
      }
      yarn.setSimVertData(data);
    } else {
      const metres = backend.getPositions();
      const stride = isAsyncBackend(backend) && metres.length === yarn.vertexCount * 4 ? 4 : 3;
      if (metres.length !== yarn.vertexCount * stride) {
        throw new Error(`There are ${metres.length / 3} yarn points where the renderer needs ${yarn.vertexCount}.`);
      }
      if (this.positionsScratch?.length !== yarn.vertexCount * 3) {
        this.positionsScratch = new Float32Array(yarn.vertexCount * 3);
      }
      const out = this.positionsScratch;
      for (let v = 0; v < yarn.vertexCount; v++) {
        out[v * 3] = metres[v * stride]! / metresPerUnit;
        out[v * 3 + 1] = metres[v * stride + 1]! / metresPerUnit;
        out[v * 3 + 2] = metres[v * stride + 2]! / metresPerUnit;
      }
      yarn.updatePositions(out, false, backend.getOrientations());
    }
    this.dirty = true;
    this.lastYarnMoveMs = this.deps.now();
  }

  renderVertConfig(): { baseFrameNormals: Float32Array; twistAngles: Float32Array } | null {
    if (!this.yarn) return null;
    return { baseFrameNormals: this.yarn.getSimFrameBaseNormals(), twistAngles: this.yarn.getTwistAngles() };
  }

  setRadiusScale(scale: number): void {
    this.yarn?.setRadiusScale(scale);
  }

  // --- camera ---

  resetCamera(yarnShown: boolean, lines: YarnCenterlines | null): void {
    if (yarnShown && lines) this.camera.frame(lines.positions);
    else if (this.mesh?.isDrawable) this.camera.frame(this.mesh.cornerPositions());
    this.dirty = true;
  }

  // --- capture ---

  captureImage(scale: number): Promise<CapturedImage> {
    const gl = this.gl();
    try {
      captureSize(scale, {
        hidden: this.hidden,
        canvasW: this.canvasW,
        canvasH: this.canvasH,
        pending: this.capturePending !== null,
        hasContext: gl !== null,
        devicePixelRatio: this.deps.devicePixelRatio(),
        maxViewport: gl
          ? (Array.from(gl.getParameter(gl.MAX_VIEWPORT_DIMS) as Int32Array) as [number, number])
          : [0, 0],
        maxTexture: gl ? (gl.getParameter(gl.MAX_TEXTURE_SIZE) as number) : 0,
      });
    } catch (error) {
      return Promise.reject(error as Error);
    }
    return new Promise((resolve, reject) => {
      this.capturePending = { pxPerCss: scale, resolve, reject };
      this.dirty = true;
    });
  }

  failCapture(reason: string): void {
    const pending = this.capturePending;
    if (!pending) return;
    this.capturePending = null;
    pending.reject(new Error(`tesk sim capture: ${reason}`));
  }

  // --- frame ---

  /** Draws when something changed; answers whether a frame was drawn. */
  draw(): boolean {
    const gl = this.gl();
    if (this.contextLost) {
      this.failCapture('the WebGL context was lost');
      return false;
    }
    if (this.hidden) {
      this.failCapture('the viewer became hidden');
      return false;
    }
    if (!gl) {
      this.failCapture('the GL context is gone');
      return false;
    }
    const now = this.deps.now();
    const interacting =
      this.capturePending === null && (this.inputSinceDraw || now - this.lastInputMs < INTERACTION_WINDOW_MS);
    if (this.interacting && !interacting) this.dirty = true;
    this.interacting = interacting;
    const yarnMoving = this.capturePending === null && now - this.lastYarnMoveMs < INTERACTION_WINDOW_MS;
    const moving = this.cheapMovingFrames && (interacting || yarnMoving);
    // The full frame follows once the picture rests.
    if (this.movingFrames && !moving) this.dirty = true;
    this.movingFrames = moving;
    if (!this.dirty) return false;
    if (!(this.canvasW > 0 && this.canvasH > 0)) {
      this.failCapture('the viewer has no size');
      return false;
    }
    this.dirty = false;
    this.inputSinceDraw = false;
    const startMs = this.deps.now();
    const dpr = this.deps.devicePixelRatio();
    const capture = this.capturePending;
    const a = capture ? capture.pxPerCss / dpr : 1;
    const width = Math.max(1, Math.round(this.canvasW * a));
    const height = Math.max(1, Math.round(this.canvasH * a));
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, width, height);
    gl.clearColor(1, 1, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    const settings = this.deps.settings();
    const view = this.camera.view();
    const model = this.camera.model(settings.backside);
    const eye = this.camera.eye();
    const g = dpr * a;
    const aspect = width / height;
    if (this.yarn && this.yarn.vertexCount > 1) {
      this.scene ??= new YarnScene(gl, this.yarn, this.deps.aoSeed());
      this.scene.aoEnabled = this.aoEnabled;
      this.scene.outlinesEnabled = settings.outlines;
      this.scene.aoRadiusScale = this.aoRadiusScale;
      this.scene.outline.widthPx = g * OUTLINE_WIDTH_CSS;
      this.scene.outline.setSubdivisionMultiplier(settings.subdivisionMultiplier);
      const range = this.yarn.distanceRangeTo(intoModel(model, eye));
      const { near, far } = yarnNearFar(range, aspect);
      const proj = projection(aspect, near, far);
      const mvp = multiply(proj, multiply(view, model));
      // A captured picture is drawn at its own size, so its cost says nothing of the view's.
      const timed = !moving && !capture && !this.softwareRenderer && this.frameCost.shouldTime();
      this.scene.render({ mvp, proj, view, eye, model }, width, height, moving);
      this.lastFrameKind = moving ? 'moving' : 'full';
      if (timed) {
        // The draw is queued, not done, when render returns: wait for the device to finish it.
        gl.finish();
        this.frameCost.record(this.deps.now() - startMs);
      }
    } else if (this.mesh?.isDrawable) {
      const d = Math.hypot(
        eye[0] - this.camera.target[0],
        eye[1] - this.camera.target[1],
        eye[2] - this.camera.target[2],
      );
      const { near, far } = meshNearFar(d);
      const mvp = multiply(projection(aspect, near, far), multiply(view, model));
      this.mesh.draw({ mvp, model, viewport: [width, height], edgeWidthPx: OUTLINE_WIDTH_CSS * g });
    }
    this.framesDrawn++;
    if (capture) {
      const data = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, data);
      this.capturePending = null;
      this.dirty = true;
      capture.resolve({ width, height, data: flipRows(data, width, height) });
    }
    return true;
  }

  destroy(): void {
    this.failCapture('the viewer unmounted');
    this.cleanupYarn();
    this.mesh?.destroy();
    this.mesh = null;
    this.context = null;
  }
}

function rendererName(gl: WebGL2RenderingContext): string {
  const debug = gl.getExtension('WEBGL_debug_renderer_info');
  const name: unknown = gl.getParameter(debug ? debug.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
  return typeof name === 'string' ? name : '';
}

export { FIELD_OF_VIEW };
