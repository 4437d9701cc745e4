/// <reference types="@webgpu/types" />
// The start-up WebGPU probe: is there WebGPU, an adapter and a device at the tier the adapter
// allows (the page address may lower it)? The probe's device is destroyed before it answers.
// It never fails: every error becomes an unavailable answer. Page thread.
import type { MemoryTier } from './backend.ts';
import type { AdapterFacts } from './engine-choice.ts';
import { simReasons, type SimFailureReason } from './reasons.ts';
import { chooseSimTier, requiredLimitsForTier } from './tiers.ts';

// The adapter's facts come with a WebGPU answer (the plug-in's probe gives none).
export type SimProbeResult = { tier: MemoryTier; adapter?: AdapterFacts } | { unavailable: SimFailureReason };

export interface ProbeEnvironment {
  // The browser's GPU object, absent when the browser has none.
  gpu: Pick<GPU, 'requestAdapter'> | undefined;
  // The page address's query ("?nowebgpu&simtier=default").
  search: string;
}

export function pageProbeEnvironment(page: typeof globalThis = globalThis): ProbeEnvironment {
  return { gpu: (page.navigator as Navigator | undefined)?.gpu, search: page.location?.search ?? '' };
}

// The WebGPU entry point; nowebgpu in the address makes the page behave as if it had none.
export function webgpuEntry(env: ProbeEnvironment): ProbeEnvironment['gpu'] {
  return new URLSearchParams(env.search).has('nowebgpu') ? undefined : env.gpu;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function probeWebGpu(env: ProbeEnvironment = pageProbeEnvironment()): Promise<SimProbeResult> {
  const gpu = webgpuEntry(env);
  if (!gpu) return { unavailable: simReasons.noWebgpu() };
  try {
    const adapter = await gpu.requestAdapter();
    if (!adapter) return { unavailable: simReasons.noAdapter() };
    const tier = chooseSimTier(adapter.limits, env.search);
    const device = await adapter.requestDevice({ requiredLimits: requiredLimitsForTier(tier) });
    device.destroy();
    return { tier, adapter: adapterFacts(adapter) };
  } catch (error) {
    return { unavailable: simReasons.deviceRefused(messageOf(error)) };
  }
}

// What the adapter tells of itself: the fallback flag (on its info record in current
// browsers, on the adapter in older ones) and its names.
export function adapterFacts(adapter: Pick<GPUAdapter, 'info'> & { isFallbackAdapter?: boolean }): AdapterFacts {
  const info = (adapter.info ?? {}) as Partial<GPUAdapterInfo> & { isFallbackAdapter?: boolean };
  const words = [info.vendor, info.architecture, info.device, info.description].filter(
    (word): word is string => typeof word === 'string' && word.trim() !== '',
  );
  return {
    isFallbackAdapter: info.isFallbackAdapter === true || adapter.isFallbackAdapter === true,
    text: words.join(' '),
  };
}
