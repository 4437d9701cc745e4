// Binding layer of `tesk_engine`, the CPU compute kernel: lists are copied into module
// memory (the module takes them over), the settle's positions are copied in and written back
// into the page's array. A refused input traps: the call throws.
import { loadKernel, type EmscriptenKernel, type KernelLoadOptions } from './wasm-loader.ts';

export const TESK_ENGINE_PAGES = { initial: 18, maximum: 16384 };

export interface TeskEngineLoadOptions extends KernelLoadOptions {
  // Stack size of threads the module may start: a positive multiple of 65,536.
  threadStackSize?: number;
}

export interface SolverInputs {
  nodeCount: number;
  fixed: Uint8Array;
  springs: Float64Array;
  subQuads: Uint32Array;
  subQuadRestAreas: Float64Array;
  waleStruts: Uint32Array;
  strutRestBends: Float64Array;
  radialGuards: Float64Array;
  kStretch: number;
  kShear: number;
  kWale: number;
  kArea: number;
  kBend: number;
  kRadial: number;
  radialGuardRatio: number;
  h: number;
  substeps: number;
  stitchWidth: number;
  rowHeight: number;
}

export interface YarnSimInputs {
  positions: Float32Array;
  curveLengths: Uint32Array;
  radiiPerCurve: Float32Array;
  kssPerCurve: Float32Array;
  kbtPerCurve: Float32Array;
  kFriction: number;
  frictionPerCurve: Float32Array;
  pinnedIndices: Uint32Array;
  tensionPerCurve: Float32Array;
  linearDensityPerCurve: Float32Array;
  massInflation: number;
  restScale: Float32Array;
}

export interface JsYarnChunkResult {
  steps_completed: number;
  total_steps: number;
  energy: number;
  max_displacement: number;
  converged: boolean;
  n_verts: number;
  n_segs: number;
  n_contacts: number;
}

// The yarn simulation's setters, by the name the module exports them under.
export const YARN_SIM_SETTERS = [
  'total_steps',
  'timestep',
  'num_iterations',
  'k_friction',
  'drag',
  'k_collision',
  'barrier_thickness_multiplier',
  'hard_core_fraction',
  'detection_period',
  'detection_scaler',
  'acceleration_ratio',
  'collisions_enabled',
  'collision_radius_scale',
] as const;
export type YarnSimSetting = (typeof YARN_SIM_SETTERS)[number];

type YarnSimList = 'positions' | 'orientations' | 'rest_lengths' | 'contact_pairs';

type Call = (...args: number[]) => number;

export class TeskEngine {
  private constructor(
    private readonly kernel: EmscriptenKernel,
    private readonly memory: WebAssembly.Memory,
  ) {}

  static async load(options: TeskEngineLoadOptions): Promise<TeskEngine> {
    const stack = options.threadStackSize;
    if (stack !== undefined && !(Number.isInteger(stack) && stack > 0 && stack % 65536 === 0)) {
      throw new Error('invalid stack size');
    }
    const { kernel, memory } = await loadKernel('tesk_engine', TESK_ENGINE_PAGES, options);
    (kernel._tesk_engine_start as Call)(stack ?? 0);
    return new TeskEngine(kernel, memory);
  }

  createSolver(inputs: SolverInputs): number {
    const lists = [
      inputs.fixed,
      inputs.springs,
      inputs.subQuads,
      inputs.subQuadRestAreas,
      inputs.waleStruts,
      inputs.strutRestBends,
      inputs.radialGuards,
    ].flatMap((list) => [this.copyIn(list), list.length]);
    return (
      (this.kernel._create_solver as Call)(
        inputs.nodeCount,
        ...lists,
        inputs.kStretch,
        inputs.kShear,
        inputs.kWale,
        inputs.kArea,
        inputs.kBend,
        inputs.kRadial,
        inputs.radialGuardRatio,
        inputs.h,
        inputs.substeps,
        inputs.stitchWidth,
        inputs.rowHeight,
      ) >>> 0
    );
  }

  // One settle frame: positions are stepped in place; answers the largest squared move.
  solverStep(handle: number, positions: Float64Array): number {
    const pointer = this.copyIn(positions);
    try {
      const moved = (this.kernel._solver_step as Call)(handle, pointer, positions.length);
      positions.set(new Float64Array(this.memory.buffer, pointer, positions.length));
      return moved;
    } finally {
      this.kernel._free(pointer);
    }
  }

  freeSolver(handle: number): void {
    (this.kernel._free_solver as Call)(handle);
  }

  createYarnSim(inputs: YarnSimInputs): number {
    const list = (values: Float32Array | Uint32Array) => [this.copyIn(values), values.length];
    return (
      (this.kernel._create_yarn_sim as Call)(
        ...list(inputs.positions),
        ...list(inputs.curveLengths),
        ...list(inputs.radiiPerCurve),
        ...list(inputs.kssPerCurve),
        ...list(inputs.kbtPerCurve),
        inputs.kFriction,
        ...list(inputs.frictionPerCurve),
        ...list(inputs.pinnedIndices),
        ...list(inputs.tensionPerCurve),
        ...list(inputs.linearDensityPerCurve),
        inputs.massInflation,
        ...list(inputs.restScale),
      ) >>> 0
    );
  }

  yarnSimChunk(handle: number, steps: number): JsYarnChunkResult {
    const address = (this.kernel._yarn_sim_chunk as Call)(handle, steps) >>> 0;
    const [done, total, energy, moved, converged, verts, segs, contacts] = new Float64Array(
      this.memory.buffer,
      address,
      8,
    );
    return {
      steps_completed: done ?? 0,
      total_steps: total ?? 0,
      energy: energy ?? 0,
      max_displacement: moved ?? 0,
      converged: converged === 1,
      n_verts: verts ?? 0,
      n_segs: segs ?? 0,
      n_contacts: contacts ?? 0,
    };
  }

  // Booleans go in as 0/1; a refused value (a collision radius scale outside (0, 1]) throws.
  yarnSimSet(handle: number, setting: YarnSimSetting, value: number | boolean): void {
    (this.kernel[`_yarn_sim_set_${setting}`] as Call)(handle, Number(value));
  }

  yarnSimGet(handle: number, list: YarnSimList): Float32Array {
    const lengthSlot = this.kernel._malloc(4);
    if (lengthSlot === 0) throw new Error('The compute kernel is out of memory.');
    try {
      const pointer = (this.kernel[`_yarn_sim_get_${list}`] as Call)(handle, lengthSlot) >>> 0;
      const length = new Uint32Array(this.memory.buffer, lengthSlot, 1)[0] ?? 0;
      const values = new Float32Array(this.memory.buffer, pointer, length).slice();
      this.kernel._free(pointer);
      return values;
    } finally {
      this.kernel._free(lengthSlot);
    }
  }

  freeYarnSim(handle: number): void {
    (this.kernel._yarn_sim_free as Call)(handle);
  }

  private copyIn(list: Uint8Array | Uint32Array | Float32Array | Float64Array): number {
    const pointer = this.kernel._malloc(Math.max(8, list.byteLength));
    if (pointer === 0) throw new Error('The compute kernel is out of memory.');
    new Uint8Array(this.memory.buffer).set(new Uint8Array(list.buffer, list.byteOffset, list.byteLength), pointer);
    return pointer;
  }
}
