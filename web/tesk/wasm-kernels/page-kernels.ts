// The page's one load of each kernel: the CPU kernel (shared by the CPU settle and the CPU yarn
// simulation), the GPU engine module and the topology engine's curve resampling. The loads live
// on the page object under a Symbol.for key, so every bundle chunk of the page shares them; a
// failed load is forgotten so that a later start may try again.
import { CurveResampleKernel } from './curve-resample.ts';
import { TeskEngine } from './tesk-engine.ts';
import { defaultWasmBase, shareLoad } from './wasm-loader.ts';
import { YarnSimGpu } from './yarn-sim-gpu.ts';

const LOADS = Symbol.for('tesk.wasm-kernels.page-loads');

interface PageLoads {
  teskEngine: () => Promise<TeskEngine>;
  yarnSimGpu: () => Promise<YarnSimGpu>;
  curveResample: () => Promise<CurveResampleKernel>;
}

function pageLoads(page: object): PageLoads {
  const holder = page as { [LOADS]?: PageLoads };
  holder[LOADS] ??= {
    teskEngine: shareLoad(() => TeskEngine.load({ baseUrl: defaultWasmBase() })),
    yarnSimGpu: shareLoad(() => YarnSimGpu.load({ baseUrl: defaultWasmBase() })),
    curveResample: shareLoad(() => CurveResampleKernel.load({ baseUrl: defaultWasmBase() })),
  };
  return holder[LOADS];
}

export function pageTeskEngine(page: object = globalThis): Promise<TeskEngine> {
  return pageLoads(page).teskEngine();
}

export function pageYarnSimGpu(page: object = globalThis): Promise<YarnSimGpu> {
  return pageLoads(page).yarnSimGpu();
}

export function pageCurveResample(page: object = globalThis): Promise<CurveResampleKernel> {
  return pageLoads(page).curveResample();
}
