// Which engine a simulation runs on: "cpu" is the CPU kernel everywhere; otherwise the
// desktop page's native plug-in (its client loaded on demand) or, in a browser, the page's
// WebGPU, each at the tier the probe granted. openBackend starts one and closes it again
// when its start fails.
import type { SolverBackend, TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import type { TeskEngine } from '../wasm-kernels/api.ts';
import type { MemoryTier, YarnSimBackend, YarnSimInit } from '../sim-backend/api.ts';
import type { AnyYarnSimBackend } from './backends.ts';
import { CpuYarnSimBackend } from './cpu-backend.ts';
import { WebGpuYarnSimBackend, type GpuYarnSimModule } from './webgpu-backend.ts';

export interface BackendSources {
  simState: Pick<TeskSimStateImpl, 'simTier'> | null;
  isNativeSimTarget(): boolean;
  // The native client's back end at a tier; loaded on demand.
  nativeBackend(tier: MemoryTier): Promise<YarnSimBackend>;
  loadGpuModule(): Promise<GpuYarnSimModule>;
  loadTeskEngine(): Promise<TeskEngine>;
}

export async function newSimBackend(kind: SolverBackend | string, sources: BackendSources): Promise<AnyYarnSimBackend> {
  if (kind === 'cpu') return new CpuYarnSimBackend(sources.loadTeskEngine);
  const state = sources.simState;
  if (!state) throw new Error("The simulation's settings were not ready when the simulation was set up.");
  if (sources.isNativeSimTarget()) return sources.nativeBackend(state.simTier);
  return new WebGpuYarnSimBackend(state.simTier, sources.loadGpuModule);
}

export async function openBackend(
  factory: () => Promise<AnyYarnSimBackend>,
  init: YarnSimInit,
): Promise<AnyYarnSimBackend> {
  const backend = await factory();
  try {
    await backend.init(null, init);
  } catch (error) {
    await backend.destroy().catch(() => undefined);
    throw error;
  }
  return backend;
}
