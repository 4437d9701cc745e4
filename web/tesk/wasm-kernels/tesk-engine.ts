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

  private copyIn(list: Uint8Array | Uint32Array | Float64Array): number {
    const pointer = this.kernel._malloc(Math.max(8, list.byteLength));
    if (pointer === 0) throw new Error('The compute kernel is out of memory.');
    new Uint8Array(this.memory.buffer).set(new Uint8Array(list.buffer, list.byteOffset, list.byteLength), pointer);
    return pointer;
  }
}
