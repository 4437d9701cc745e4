/// <reference types="@webgpu/types" />
// Binding layer of `yarn_sim_gpu`, the simulation and settle engine on the page's own WebGPU:
// the classes GpuYarnSim and GpuStitchRelax. Each instance opens its own device. The module
// does the engine's work and keeps the rules (values, device errors, closing, one operation at
// a time); this layer reads the page's values, awaits the page's promises (adapter, device,
// buffer maps) between the module's halves of a call, and turns the module's refusals into
// page errors (message, simLabel, simAction, simCondition, simValues).
//
// Thread rule: the page's main thread.
import {
  simSettingNumber,
  type MemoryTier,
  type RenderVertDataConfig,
  type SimSettingMethod,
  type YarnSimStepResult,
} from '../sim-backend/api.ts';
import { GpuBridge, type SimPageError } from './gpu-bridge.ts';
import { loadKernel, type EmscriptenKernel, type KernelLoadOptions } from './wasm-loader.ts';

export type { SimPageError } from './gpu-bridge.ts';

export interface YarnSimGpuLoadOptions extends KernelLoadOptions {
  // The WebGPU the instances open their devices on; the page's own when absent.
  gpu?: GPU;
}

export interface DeviceLostInfo {
  reason: 'unknown' | 'destroyed';
  message: string;
}

export interface RelaxBatchResult {
  frames: number;
  displacement: number;
  done: boolean;
  converged: boolean;
  mostContacts: number;
}

const TIERS: readonly MemoryTier[] = ['default', 'mid'];

type Call = (...args: number[]) => number;

export function pageError(message: string): SimPageError {
  return Object.assign(new Error(message), { simLabel: 'App', simAction: 'report' });
}

function describe(value: unknown): string {
  return JSON.stringify(value) ?? String(value);
}

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The module and its bridge as the classes use them.
class Core {
  readonly bridge: GpuBridge;
  readonly registry = new FinalizationRegistry<number>((handle) => this.call('free', handle));

  constructor(
    private readonly kernel: EmscriptenKernel,
    bridge: GpuBridge,
    readonly gpu: GPU | undefined,
  ) {
    this.bridge = bridge;
  }

  call(name: string, ...args: number[]): number {
    return (this.kernel[`_ysg_${name}`] as Call)(...args);
  }

  // A call answering 0 has handed its error over.
  check(answer: number): number {
    if (answer === 0) throw this.bridge.takeError();
    return answer;
  }

  heap(): Uint8Array {
    return this.kernel.HEAPU8 as Uint8Array;
  }

  // Copies lists into module memory for one call, then frees them.
  withLists<T>(lists: (Uint8Array | Uint32Array | Float32Array)[], use: (addresses: number[]) => T): T {
    const addresses: number[] = [];
    try {
      for (const list of lists) {
        const address = this.kernel._malloc(Math.max(8, list.byteLength));
        if (address === 0) throw pageError('The graphics engine is out of memory.');
        addresses.push(address);
        this.heap().set(new Uint8Array(list.buffer, list.byteOffset, list.byteLength), address);
      }
      return use(addresses);
    } finally {
      for (const address of addresses) this.kernel._free(address);
    }
  }

  withTexts<T>(texts: string[], use: (args: number[]) => T): T {
    const bytes = texts.map((text) => new TextEncoder().encode(text));
    return this.withLists(bytes, (addresses) => use(addresses.flatMap((address, i) => [address, bytes[i]!.length])));
  }

  cString(address: number): string {
    const heap = this.heap();
    let end = address;
    while (heap[end] !== 0) end += 1;
    return new TextDecoder().decode(heap.subarray(address, end));
  }

  floats(address: number, length: number): Float32Array {
    return new Float32Array(this.heap().buffer.slice(address, address + 4 * length));
  }

  doubles(address: number, length: number): number[] {
    return [...new Float64Array(this.heap().buffer.slice(address, address + 8 * length))];
  }
}

function tierIndex(tier: unknown): number {
  const index = TIERS.indexOf(tier as MemoryTier);
  if (index < 0) throw pageError(`The memory tier is ${describe(tier)}; it must be "default" or "mid".`);
  return index;
}

// What both classes share: the device opened in steps, the watch, the closing and freeing.
abstract class GpuInstance {
  private freed = false;
  private running = false;
  private lost: Promise<DeviceLostInfo> = new Promise(() => {});

  protected constructor(
    protected readonly core: Core,
    protected readonly handle: number,
    private readonly usedLate: string,
    protected device = 0,
  ) {
    core.registry.register(this, handle, this);
  }

  get tier(): MemoryTier {
    return TIERS[this.core.call('tier', this.handle)] ?? 'default';
  }

  get adapter(): string {
    return this.core.cString(this.core.call('adapter', this.handle));
  }

  get gpuError(): string | undefined {
    const address = this.core.call('gpu_error', this.handle);
    return address === 0 ? undefined : this.core.cString(address);
  }

  deviceLost(): Promise<DeviceLostInfo> {
    return this.lost;
  }

  destroy(): void {
    this.live();
    this.core.check(this.core.call('destroy', this.handle));
  }

  free(): void {
    if (this.freed) return;
    this.freed = true;
    this.core.registry.unregister(this);
    // An operation still running lets go when it ends.
    if (!this.running) this.core.call('free', this.handle);
  }

  protected live(): void {
    if (this.freed) throw pageError(this.usedLate);
  }

  // Opens the device at the tier and installs the device-error watch.
  protected async open(tier: number): Promise<void> {
    const { core, handle } = this;
    let adapter: GPUAdapter | null = null;
    let reason = 'the page has no WebGPU';
    try {
      adapter = (await core.gpu?.requestAdapter({ powerPreference: 'high-performance' })) ?? null;
      if (core.gpu) reason = "the page's WebGPU has no adapter to offer";
    } catch (error) {
      reason = reasonOf(error);
    }
    if (!adapter) core.withTexts([reason], (args) => core.check(core.call('no_adapter', handle, ...args)));
    const adapterId = core.bridge.put(adapter);
    try {
      core.check(core.call('adapter_found', handle, adapterId, tier));
      let device: GPUDevice | null = null;
      let refusal = '';
      try {
        device = await core.bridge.takeDeviceRequest(adapterId);
      } catch (error) {
        refusal = reasonOf(error) || 'the device was refused';
      }
      const deviceId = device ? core.bridge.put(device) : 0;
      const info = adapter!.info;
      const name =
        info.description ||
        [info.vendor, info.architecture, info.device].filter(Boolean).join(' ') ||
        'unknown adapter';
      const backend = (info as unknown as { backend?: string }).backend || 'WebGPU';
      core.withTexts([refusal, name, backend], (args) =>
        core.check(core.call('device_answered', handle, deviceId, ...args)),
      );
      this.device = deviceId;
      this.watch(device!);
    } finally {
      core.bridge.drop(adapterId);
    }
  }

  // One asynchronous operation: the module's first half, the page's maps, the second half.
  protected async run<T>(begin: () => number, end: () => T | Promise<T>): Promise<T> {
    this.live();
    this.core.check(begin());
    this.running = true;
    try {
      await this.core.bridge.settleMaps(this.device);
      return await end();
    } finally {
      this.running = false;
      if (this.freed) this.core.call('free', this.handle);
    }
  }

  private watch(device: GPUDevice): void {
    const { core, handle } = this;
    device.addEventListener('uncapturederror', (event) => {
      if (this.freed) return;
      const error = (event as GPUUncapturedErrorEvent).error;
      const outOfMemory = error instanceof GPUOutOfMemoryError ? 1 : 0;
      core.withTexts([error.message], (args) => core.call('device_error', handle, outOfMemory, ...args));
    });
    this.lost = device.lost.then((info) => ({
      reason: info.reason === 'destroyed' ? 'destroyed' : 'unknown',
      message: info.message,
    }));
  }

  // Lets go of a half-made instance.
  protected abandon(): void {
    this.free();
  }
}

// ---- GpuYarnSim ----

const FLOAT_FIELDS = [
  'positions',
  'radiiPerCurve',
  'kssPerCurve',
  'kbtPerCurve',
  'frictionPerCurve',
  'tensionPerCurve',
  'linearDensityPerCurve',
  'restScale',
  'restScaleMin',
] as const;

interface ReadInit {
  straight: boolean;
  floats: (Float32Array | null)[]; // by FLOAT_FIELDS; null when absent
  curveLengths: Uint32Array;
  pinnedIndices: Uint32Array;
  kFriction: number;
  massInflation: number;
}

function isNumberList(value: unknown): value is ArrayLike<number> {
  if (ArrayBuffer.isView(value))
    return !(value instanceof DataView) && !(value instanceof BigInt64Array || value instanceof BigUint64Array);
  return Array.isArray(value) && value.every((item) => typeof item === 'number');
}

// Reads the init object field by field, with the sentences of the page's refusals.
export function readYarnSimInit(init: unknown): ReadInit {
  const record = (typeof init === 'object' && init !== null ? init : {}) as Record<string, unknown>;
  const field = (name: string): unknown => {
    try {
      return record[name];
    } catch {
      throw pageError(`The simulation's input ${name} could not be read.`);
    }
  };
  const shape = field('restCurvature');
  if (shape !== 'baked' && shape !== 'straight') {
    throw pageError(`The yarn's rest shape is ${describe(shape)}; it must be "baked" or "straight".`);
  }
  const decimals = (name: string, optional: boolean): Float32Array | null => {
    const value = field(name);
    if (optional && (value === undefined || value === null)) return null;
    if (!isNumberList(value)) throw pageError(`The simulation's input ${name} must be a list of decimal numbers.`);
    return Float32Array.from(value);
  };
  const wholes = (name: string): Uint32Array => {
    const value = field(name);
    if (!isNumberList(value) || !Array.from(value).every((n) => Number.isInteger(n) && n >= 0 && n <= 0xffffffff)) {
      throw pageError(`The simulation's input ${name} must be a list of whole numbers.`);
    }
    return Uint32Array.from(value);
  };
  const number = (name: string): number => {
    const value = field(name);
    if (typeof value !== 'number') throw pageError(`The simulation's input ${name} must be a number.`);
    return value;
  };
  const floats = FLOAT_FIELDS.map((name) => decimals(name, name === 'restScale' || name === 'restScaleMin'));
  return {
    straight: shape === 'straight',
    floats,
    curveLengths: wholes('curveLengths'),
    pinnedIndices: wholes('pinnedIndices'),
    kFriction: number('kFriction'),
    massInflation: number('massInflation'),
  };
}

const LIST_POSITIONS = 0;
const LIST_ORIENTATIONS = 1;
const LIST_REST_LENGTHS = 2;
const LIST_RENDER = 3;

function asNumber(value: unknown): number {
  return typeof value === 'number' ? value : Number.NaN;
}

function floatList(value: unknown): Float32Array {
  return isNumberList(value) ? Float32Array.from(value) : new Float32Array(0);
}

export class GpuYarnSim extends GpuInstance {
  private constructor(core: Core, handle: number) {
    super(core, handle, 'The simulation was used after it was closed.');
  }

  static async create(core: Core, init: unknown, tier: unknown): Promise<GpuYarnSim> {
    const index = tierIndex(tier);
    const read = readYarnSimInit(init);
    const sim = new GpuYarnSim(core, core.call('new_sim'));
    try {
      await sim.open(index);
      read.floats.forEach((list, which) => {
        if (list)
          core.withLists([list], ([address]) => core.call('init_floats', sim.handle, which, address!, list.length));
      });
      core.withLists([read.curveLengths, read.pinnedIndices], ([lengths, pinned]) =>
        core.check(
          core.call(
            'sim_build',
            sim.handle,
            read.straight ? 1 : 0,
            lengths!,
            read.curveLengths.length,
            pinned!,
            read.pinnedIndices.length,
            read.kFriction,
            read.massInflation,
          ),
        ),
      );
      return sim;
    } catch (error) {
      sim.abandon();
      throw error;
    }
  }

  get nVerts(): number {
    return this.core.call('sim_counts', this.handle, 0);
  }

  get nSegs(): number {
    return this.core.call('sim_counts', this.handle, 1);
  }

  stepAsync(steps: number): Promise<YarnSimStepResult> {
    return this.run(
      () => this.core.call('sim_step_begin', this.handle, asNumber(steps)),
      () => {
        const values = this.core.doubles(this.core.check(this.core.call('sim_step_end', this.handle)), 11);
        const [done, total, energy, moved, converged, verts, segs, contacts, overflow, dropped, refit] = values;
        return {
          steps_completed: done!,
          total_steps: total!,
          energy: energy!,
          max_displacement: moved!,
          converged: converged === 1,
          n_verts: verts!,
          n_segs: segs!,
          n_contacts: contacts!,
          collision_overflow_entries: overflow!,
          lbvh_stack_drop_entries: dropped!,
          lbvh_refit_incomplete_entries: refit!,
        };
      },
    );
  }

  readbackPositionsAsync(): Promise<Float32Array> {
    return this.read(LIST_POSITIONS);
  }

  readbackOrientationsAsync(): Promise<Float32Array> {
    return this.read(LIST_ORIENTATIONS);
  }

  getPositions(): Float32Array {
    return this.list(LIST_POSITIONS);
  }

  getOrientations(): Float32Array {
    return this.list(LIST_ORIENTATIONS);
  }

  getRestLengths(): Float32Array {
    return this.list(LIST_REST_LENGTHS);
  }

  getRenderVertData(): Float32Array {
    return this.list(LIST_RENDER);
  }

  hasRenderVertData(): boolean {
    this.live();
    const answer = this.core.call('sim_has_render_data', this.handle);
    if (answer < 0) throw this.core.bridge.takeError();
    return answer === 1;
  }

  configureRenderVertData(config: RenderVertDataConfig): void {
    this.live();
    const record = (config ?? {}) as unknown as Record<string, unknown>;
    const normals = floatList(record.baseFrameNormals);
    const twists = floatList(record.twistAngles);
    this.core.withLists([normals, twists], ([n, t]) =>
      this.core.check(
        this.core.call(
          'sim_configure_render',
          this.handle,
          asNumber(record.chartScale),
          n!,
          normals.length,
          t!,
          twists.length,
        ),
      ),
    );
  }

  setTotalSteps(value: number): void {
    this.set('setTotalSteps', value);
  }
  setTimestep(value: number): void {
    this.set('setTimestep', value);
  }
  setNumIterations(value: number): void {
    this.set('setNumIterations', value);
  }
  setKFriction(value: number): void {
    this.set('setKFriction', value);
  }
  setDrag(value: number): void {
    this.set('setDrag', value);
  }
  setKCollision(value: number): void {
    this.set('setKCollision', value);
  }
  setBarrierThicknessMultiplier(value: number): void {
    this.set('setBarrierThicknessMultiplier', value);
  }
  setHardCoreFraction(value: number): void {
    this.set('setHardCoreFraction', value);
  }
  setDetectionPeriod(value: number): void {
    this.set('setDetectionPeriod', value);
  }
  setDetectionScaler(value: number): void {
    this.set('setDetectionScaler', value);
  }
  setAccelerationRatio(value: number): void {
    this.set('setAccelerationRatio', value);
  }
  setCollisionsEnabled(value: boolean): void {
    if (typeof value !== 'boolean') throw pageError('Turning contacts on or off takes yes or no.');
    this.set('setCollisionsEnabled', value ? 1 : 0);
  }
  setCollisionRadiusScale(value: number): void {
    this.set('setCollisionRadiusScale', value);
  }

  // The module numbers the settings as the settings table orders them.
  private set(setting: SimSettingMethod, value: unknown): void {
    this.live();
    this.core.check(this.core.call('sim_set', this.handle, simSettingNumber(setting), asNumber(value)));
  }

  private read(kind: number): Promise<Float32Array> {
    return this.run(
      () => this.core.call('sim_read_begin', this.handle, kind),
      () => {
        this.core.check(this.core.call('sim_read_end', this.handle));
        return this.out();
      },
    );
  }

  private list(which: number): Float32Array {
    this.live();
    this.core.check(this.core.call('sim_get', this.handle, which));
    return this.out();
  }

  private out(): Float32Array {
    return this.core.floats(this.core.call('sim_out', this.handle), this.core.call('sim_out_length', this.handle));
  }
}

// ---- GpuStitchRelax ----

const BATCH_FINISHED = 1;

export class GpuStitchRelax extends GpuInstance {
  private constructor(core: Core, handle: number) {
    super(core, handle, "The fabric's relax was used after it was closed.");
  }

  static async create(core: Core, net: Uint8Array, tier: unknown): Promise<GpuStitchRelax> {
    const index = tierIndex(tier);
    const bytes = net instanceof Uint8Array ? net : new Uint8Array(0);
    const relax = new GpuStitchRelax(core, core.call('new_relax'));
    try {
      core.withLists([bytes], ([address]) =>
        core.check(core.call('relax_read_net', relax.handle, address!, bytes.length)),
      );
      await relax.open(index);
      core.check(core.call('relax_build', relax.handle));
      return relax;
    } catch (error) {
      relax.abandon();
      throw error;
    }
  }

  get colours(): number {
    return this.core.call('relax_colours', this.handle);
  }

  // Frames run in batches; the status read after each batch ends the step early once the
  // settle has stopped.
  stepAsync(frames: number): Promise<RelaxBatchResult> {
    return this.run(
      () => this.core.call('relax_step_begin', this.handle, asNumber(frames)),
      async () => {
        while (this.core.check(this.core.call('relax_step_continue', this.handle)) !== BATCH_FINISHED) {
          await this.core.bridge.settleMaps(this.device);
        }
        const [done, displacement, finished, converged, most] = this.core.doubles(
          this.core.call('relax_result', this.handle),
          5,
        );
        return {
          frames: done!,
          displacement: displacement!,
          done: finished === 1,
          converged: converged === 1,
          mostContacts: most!,
        };
      },
    );
  }

  readbackPositionsAsync(): Promise<Float32Array> {
    return this.run(
      () => this.core.call('relax_read_begin', this.handle),
      () => {
        this.core.check(this.core.call('relax_read_end', this.handle));
        return this.core.floats(
          this.core.call('relax_out', this.handle),
          this.core.call('relax_out_length', this.handle),
        );
      },
    );
  }
}

// The loaded module: its two classes, bound to it.
export class YarnSimGpu {
  private constructor(private readonly core: Core) {}

  static async load(options: YarnSimGpuLoadOptions): Promise<YarnSimGpu> {
    let kernel: EmscriptenKernel | undefined;
    const bridge = new GpuBridge(
      {
        heap: () => kernel!.HEAPU8 as Uint8Array,
        malloc: (size) => kernel!._malloc(size),
      },
      (line) => console.error(line),
    );
    ({ kernel } = await loadKernel('yarn_sim_gpu', null, options, { teskPage: bridge }));
    const gpu = options.gpu ?? (globalThis.navigator as Navigator | undefined)?.gpu;
    return new YarnSimGpu(new Core(kernel, bridge, gpu));
  }

  readonly GpuYarnSim = {
    create: (init: unknown, tier: unknown): Promise<GpuYarnSim> => GpuYarnSim.create(this.core, init, tier),
  };

  readonly GpuStitchRelax = {
    create: (net: Uint8Array, tier: unknown): Promise<GpuStitchRelax> => GpuStitchRelax.create(this.core, net, tier),
  };
}
