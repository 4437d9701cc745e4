// The start-up graphics probe the state's plug-in starts without waiting for it: the native
// plug-in's tier probe on a native simulation target (the desktop page), the WebGPU probe in
// a browser. Its answer lands in the state; the probe never fails (an error it did not turn
// into an answer becomes an unavailable reason all the same).
import { reasonFromError, type SimProbeResult } from '../sim-orchestration/api.ts';
import type { TeskSimStateImpl } from './sim-state.ts';

export interface ProbeChoice {
  isNativeSimTarget(): boolean;
  probeNativeSim(): Promise<SimProbeResult>;
  probeWebGpu(): Promise<SimProbeResult>;
}

export async function runStartupProbe(
  state: Pick<TeskSimStateImpl, 'setSimTier' | 'setWebgpuAvailable' | 'setWebgpuUnavailable'>,
  choice: ProbeChoice,
): Promise<void> {
  let result: SimProbeResult;
  try {
    result = choice.isNativeSimTarget() ? await choice.probeNativeSim() : await choice.probeWebGpu();
  } catch (error) {
    result = { unavailable: reasonFromError(error) };
  }
  if ('unavailable' in result) {
    state.setWebgpuUnavailable(result.unavailable);
    return;
  }
  state.setSimTier(result.tier);
  state.setWebgpuAvailable();
}
