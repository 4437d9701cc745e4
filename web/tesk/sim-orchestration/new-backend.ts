// Which engine a simulation runs on: "cpu" is the CPU kernel everywhere; otherwise the
// desktop page's native plug-in (its client loaded on demand) or, in a browser, the page's
// WebGPU, each at the tier the probe granted. openBackend starts one and closes it again
// when its start fails.
//
// The plug-in's tier probe does not name its device; its start does. A plug-in that opened a
// software device runs the yarn slower than the page's CPU kernel, so openBackend closes it
// before its first step and starts the CPU kernel in its place, and the engine choice that
// follows from the device (the settle and later runs on the CPU kernels too) lands in the
// state once the runner has the run in hand (landOpenedChoice).
import {
  engineChoiceLine,
  withOpenedNativeDevice,
  type MemoryTier,
  type YarnSimBackend,
  type YarnSimInit,
} from '../sim-backend/api.ts';
import type { SolverBackend, TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import type { TeskEngine } from '../wasm-kernels/api.ts';
import type { AnyYarnSimBackend } from './backends.ts';
import { CpuYarnSimBackend } from './cpu-backend.ts';
import { WebGpuYarnSimBackend, type GpuYarnSimModule } from './webgpu-backend.ts';

// The desktop plug-in's back end as the page holds it.
export interface NativeBackend extends YarnSimBackend {
  // The device its start opened; "" where it named none.
  openedDevice(): string;
}

type EngineState = Pick<TeskSimStateImpl, 'simTier' | 'simEngine' | 'setSimEngine'>;

export interface BackendSources {
  simState: EngineState | null;
  isNativeSimTarget(): boolean;
  // The native client's back end at a tier; loaded on demand.
  nativeBackend(tier: MemoryTier): Promise<NativeBackend>;
  loadGpuModule(): Promise<GpuYarnSimModule>;
  loadTeskEngine(): Promise<TeskEngine>;
}

// What to do once a back end newSimBackend gave out has started: answers the back end to run
// in its place, or null to keep it.
const afterStart = new WeakMap<AnyYarnSimBackend, () => AnyYarnSimBackend | null>();
// The device a replacement was started for, with the state its choice lands in.
const learnt = new WeakMap<AnyYarnSimBackend, { state: EngineState; device: string }>();

export async function newSimBackend(kind: SolverBackend | string, sources: BackendSources): Promise<AnyYarnSimBackend> {
  if (kind === 'cpu') return new CpuYarnSimBackend(sources.loadTeskEngine);
  const state = sources.simState;
  if (!state) throw new Error("The simulation's settings were not ready when the simulation was set up.");
  if (sources.isNativeSimTarget()) {
    const native = await sources.nativeBackend(state.simTier);
    afterStart.set(native, () => cpuOnSoftwareDevice(native.openedDevice(), state, sources));
    return native;
  }
  return new WebGpuYarnSimBackend(state.simTier, sources.loadGpuModule);
}

function cpuOnSoftwareDevice(device: string, state: EngineState, sources: BackendSources): AnyYarnSimBackend | null {
  const choice = state.simEngine;
  if (choice === null || withOpenedNativeDevice(choice, device).yarn !== 'cpu') return null;
  const cpu = new CpuYarnSimBackend(sources.loadTeskEngine);
  learnt.set(cpu, { state, device });
  return cpu;
}

async function start(backend: AnyYarnSimBackend, init: YarnSimInit): Promise<void> {
  try {
    await backend.init(null, init);
  } catch (error) {
    await backend.destroy().catch(() => undefined);
    throw error;
  }
}

export async function openBackend(
  factory: () => Promise<AnyYarnSimBackend>,
  init: YarnSimInit,
): Promise<AnyYarnSimBackend> {
  const backend = await factory();
  await start(backend, init);
  const replacement = afterStart.get(backend)?.() ?? null;
  afterStart.delete(backend);
  if (replacement === null) return backend;
  try {
    await start(replacement, init);
  } catch (error) {
    // The CPU kernel refuses some yarn the plug-in takes (yarn that rests curved): the run
    // stays on the plug-in, and the choice stays as it was.
    learnt.delete(replacement);
    console.info(`[sim-engine] the CPU kernel refused the yarn; it stays on the plug-in: ${String(error)}`);
    return backend;
  }
  // The run has not stepped; the replaced engine's close is no concern of the run's.
  await backend.destroy().catch(() => undefined);
  return replacement;
}

/** Records in the state the engine choice a started back end learnt, if any. The runner calls
 *  it between a start's preparation and the run's installation: the viewer then sees the new
 *  engine as the one this run already has, not as a changed setting that ends the run. */
export function landOpenedChoice(backend: AnyYarnSimBackend): void {
  const found = learnt.get(backend);
  if (!found) return;
  learnt.delete(backend);
  const { state, device } = found;
  if (state.simEngine === null) return;
  const choice = withOpenedNativeDevice(state.simEngine, device);
  if (choice === state.simEngine) return;
  console.info(engineChoiceLine(choice));
  state.setSimEngine(choice);
}
