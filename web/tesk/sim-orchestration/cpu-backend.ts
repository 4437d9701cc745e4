// The yarn simulation on the CPU kernel: one kernel handle, stepped within the frame. The
// kernel module is the page's one load, shared with the CPU settle.
import type { TeskEngine, YarnSimSetting } from '../wasm-kernels/api.ts';
import { simBackendTexts as texts, type YarnSimInit, type YarnSimStepResult } from '../sim-backend/api.ts';
import type { SyncYarnSimBackend } from './backends.ts';
import { assertStretchWithinLimit } from './stretch.ts';

export class CpuYarnSimBackend implements SyncYarnSimBackend {
  private engine: TeskEngine | null = null;
  private handle = -1;

  constructor(private readonly loadEngine: () => Promise<TeskEngine>) {}

  async init(_device: unknown, init: YarnSimInit): Promise<void> {
    if (init.restCurvature !== 'straight') throw new Error('The CPU simulation takes only yarn that rests straight.');
    this.free();
    assertStretchWithinLimit(init);
    const engine = await this.loadEngine();
    this.engine = engine;
    this.handle = engine.createYarnSim({
      positions: init.positions,
      curveLengths: init.curveLengths,
      radiiPerCurve: init.radiiPerCurve,
      kssPerCurve: init.kssPerCurve,
      kbtPerCurve: init.kbtPerCurve,
      kFriction: init.kFriction,
      frictionPerCurve: init.frictionPerCurve,
      pinnedIndices: init.pinnedIndices,
      tensionPerCurve: init.tensionPerCurve,
      linearDensityPerCurve: init.linearDensityPerCurve,
      massInflation: init.massInflation,
      restScale: init.restScale ?? new Float32Array(0),
    });
  }

  step(chunk: number): YarnSimStepResult {
    const { engine, handle } = this.use();
    return {
      ...engine.yarnSimChunk(handle, chunk),
      collision_overflow_entries: 0,
      lbvh_stack_drop_entries: 0,
      lbvh_refit_incomplete_entries: 0,
    };
  }

  getPositions(): Float32Array {
    const { engine, handle } = this.use();
    return engine.yarnSimGet(handle, 'positions');
  }

  getOrientations(): Float32Array {
    const { engine, handle } = this.use();
    return engine.yarnSimGet(handle, 'orientations');
  }

  getRestLengths(): Float32Array {
    const { engine, handle } = this.use();
    return engine.yarnSimGet(handle, 'rest_lengths');
  }

  setTotalSteps(value: number): void {
    if (!this.engine) throw new Error('WASM not loaded — call createYarnSim first');
    this.set('total_steps', value);
  }
  setTimestep(value: number): void {
    this.set('timestep', value);
  }
  setNumIterations(value: number): void {
    this.set('num_iterations', value);
  }
  setKFriction(value: number): void {
    this.set('k_friction', value);
  }
  setDrag(value: number): void {
    this.set('drag', value);
  }
  setKCollision(value: number): void {
    this.set('k_collision', value);
  }
  setBarrierThicknessMultiplier(value: number): void {
    this.set('barrier_thickness_multiplier', value);
  }
  setHardCoreFraction(value: number): void {
    this.set('hard_core_fraction', value);
  }
  setDetectionPeriod(value: number): void {
    this.set('detection_period', value);
  }
  setDetectionScaler(value: number): void {
    this.set('detection_scaler', value);
  }
  setAccelerationRatio(value: number): void {
    this.set('acceleration_ratio', value);
  }
  setCollisionsEnabled(value: boolean): void {
    this.set('collisions_enabled', value);
  }
  setCollisionRadiusScale(value: number): void {
    this.set('collision_radius_scale', value);
  }

  async destroy(): Promise<void> {
    this.free();
  }

  private set(setting: YarnSimSetting, value: number | boolean): void {
    const { engine, handle } = this.use();
    engine.yarnSimSet(handle, setting, value);
  }

  private use(): { engine: TeskEngine; handle: number } {
    if (!this.engine) throw new Error('WASM not loaded');
    if (this.handle < 0) throw new Error(texts.usedEarly);
    return { engine: this.engine, handle: this.handle };
  }

  private free(): void {
    if (this.engine && this.handle >= 0) this.engine.freeYarnSim(this.handle);
    this.handle = -1;
  }
}
