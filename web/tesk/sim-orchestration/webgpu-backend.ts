// The yarn simulation on the page's WebGPU, through the GPU engine module: the engine opens
// its own device at the asked tier. Every call after a close fails with usedLate, every call
// before the engine exists with usedEarly.
import {
  simBackendTexts as texts,
  startRefusal,
  type MemoryTier,
  type RenderVertDataConfig,
  type YarnSimBackend,
  type YarnSimInit,
  type YarnSimStepResult,
} from '../sim-backend/api.ts';
import type { DeviceLoss } from './backends.ts';

// What this back end uses of the module's GpuYarnSim: the back-end calls past the start,
// and its own tier, device watch and closing.
export type GpuYarnSimEngine = Omit<YarnSimBackend, 'init' | 'step' | 'destroy'> & {
  readonly tier: string;
  deviceLost(): Promise<DeviceLoss>;
  destroy(): void;
  free(): void;
};

export interface GpuYarnSimModule {
  GpuYarnSim: { create(init: YarnSimInit, tier: MemoryTier): Promise<GpuYarnSimEngine> };
}

function release(engine: GpuYarnSimEngine): void {
  try {
    engine.destroy();
  } finally {
    engine.free();
  }
}

export class WebGpuYarnSimBackend implements YarnSimBackend {
  private engine: GpuYarnSimEngine | null = null;
  private started = false;
  private destroyed = false;
  private renderLinked = false;
  private lost: Promise<DeviceLoss> | null = null;
  private restLengths: Float32Array | null = null;

  constructor(
    readonly askedTier: MemoryTier,
    private readonly loadModule: () => Promise<GpuYarnSimModule>,
  ) {}

  get tier(): string {
    return this.use().tier;
  }

  async init(device: unknown, init: YarnSimInit): Promise<void> {
    if (device !== null && device !== undefined) throw new Error(texts.ownDevice);
    if (this.started || this.destroyed) throw new Error(texts.startedTwice);
    this.started = true;
    const module = await this.loadModule();
    const engine = await module.GpuYarnSim.create(init, this.askedTier);
    const refusal = startRefusal(this.destroyed, engine.tier, this.askedTier);
    if (refusal !== null) {
      release(engine);
      throw new Error(refusal);
    }
    this.lost = engine.deviceLost();
    this.restLengths = engine.getRestLengths().slice();
    this.engine = engine;
  }

  step(_chunk: number): YarnSimStepResult {
    throw new Error(texts.blockingStep);
  }

  async stepAsync(chunk: number): Promise<YarnSimStepResult> {
    const result: unknown = await this.use().stepAsync(chunk);
    if (typeof result !== 'object' || result === null) throw new Error('A step returned no result.');
    return result as YarnSimStepResult;
  }

  async readbackPositionsAsync(): Promise<Float32Array> {
    const values: unknown = await this.use().readbackPositionsAsync();
    if (!(values instanceof Float32Array)) {
      throw new Error("Reading the yarn's positions back gave the wrong kind of data.");
    }
    return values;
  }

  async readbackOrientationsAsync(): Promise<Float32Array> {
    const values: unknown = await this.use().readbackOrientationsAsync();
    if (!(values instanceof Float32Array)) {
      throw new Error("Reading the yarn's orientations back gave the wrong kind of data.");
    }
    return values;
  }

  configureRenderVertData(config: RenderVertDataConfig): void {
    const engine = this.use();
    if (this.renderLinked) throw new Error(texts.renderLinkTwice);
    engine.configureRenderVertData(config);
    this.renderLinked = true;
  }

  hasRenderVertData(): boolean {
    return this.use().hasRenderVertData();
  }

  getRenderVertData(): Float32Array {
    const engine = this.use();
    if (!this.renderLinked) throw new Error(texts.renderLinkMissing);
    return engine.getRenderVertData();
  }

  getPositions(): Float32Array {
    return this.use().getPositions();
  }

  getOrientations(): Float32Array {
    return this.use().getOrientations();
  }

  getRestLengths(): Float32Array {
    this.use();
    return this.restLengths!.slice();
  }

  deviceLost(): Promise<DeviceLoss> {
    this.use();
    return this.lost!;
  }

  setTotalSteps(value: number): void {
    this.use().setTotalSteps(value);
  }
  setTimestep(value: number): void {
    this.use().setTimestep(value);
  }
  setNumIterations(value: number): void {
    this.use().setNumIterations(value);
  }
  setKFriction(value: number): void {
    this.use().setKFriction(value);
  }
  setDrag(value: number): void {
    this.use().setDrag(value);
  }
  setKCollision(value: number): void {
    this.use().setKCollision(value);
  }
  setBarrierThicknessMultiplier(value: number): void {
    this.use().setBarrierThicknessMultiplier(value);
  }
  setHardCoreFraction(value: number): void {
    this.use().setHardCoreFraction(value);
  }
  setDetectionPeriod(value: number): void {
    this.use().setDetectionPeriod(value);
  }
  setDetectionScaler(value: number): void {
    this.use().setDetectionScaler(value);
  }
  setAccelerationRatio(value: number): void {
    this.use().setAccelerationRatio(value);
  }
  setCollisionsEnabled(value: boolean): void {
    this.use().setCollisionsEnabled(value);
  }
  setCollisionRadiusScale(value: number): void {
    this.use().setCollisionRadiusScale(value);
  }

  async destroy(): Promise<void> {
    if (this.destroyed) return;
    this.destroyed = true;
    const engine = this.engine;
    this.engine = null;
    if (engine) release(engine);
  }

  private use(): GpuYarnSimEngine {
    if (this.destroyed) throw new Error(texts.usedLate);
    if (!this.engine) throw new Error(texts.usedEarly);
    return this.engine;
  }
}
