// The page's sources of the simulation engines for newSimBackend: the page data decides
// whether the native client applies; the kernel modules are the page's one load each.
import { isNativeSimTarget, nativeSimClient } from '../native-shell/api.ts';
import type { TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { pageTeskEngine, pageYarnSimGpu } from '../wasm-kernels/api.ts';
import type { BackendSources } from './new-backend.ts';

export function pageBackendSources(
  simState: Pick<TeskSimStateImpl, 'simTier' | 'simEngine' | 'setSimEngine'> | null,
): BackendSources {
  return {
    simState,
    isNativeSimTarget: () => isNativeSimTarget(),
    nativeBackend: async (tier) => new (await nativeSimClient()).NativeYarnSimBackend(tier),
    loadGpuModule: () => pageYarnSimGpu(),
    loadTeskEngine: () => pageTeskEngine(),
  };
}
