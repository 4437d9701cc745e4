// Which engines the settle and the yarn simulation run on, from what the start-up probe found
// of the machine. The size switch of the settle (WebGL2 from 500 nodes) and the GPU yarn
// engine pay off only on a hardware GPU: a software one (a fallback adapter, a WebGL2 on a
// software rasteriser) runs them tens of times slower than the CPU kernels, so there both
// take the CPU kernels. Without a GPU engine at all (no WebGPU in the browser, no plug-in on
// the desktop) the CPU kernels run too. The page address's simtier (a developer asking for
// the GPU path at a tier) and the solver setting still force a back end. Pure; any thread.
import { isSoftwareRenderer } from '../../tolva/base/graphics-device.ts';

/** The yarn simulation's back ends a person can choose (the solver setting). */
export type SolverBackend = 'webgpu' | 'cpu';

// What the probe learnt of the graphics device.
export interface GpuFacts {
  // The GPU engine's adapter (WebGPU in a browser, the plug-in's device on the desktop); null
  // when there is none.
  adapter: AdapterFacts | null;
  // The renderer of the page's WebGL2 (unmasked where the browser tells it); null: unknown.
  webglRenderer: string | null;
}

export interface AdapterFacts {
  // WebGPU's own flag for an adapter that is a software fallback.
  isFallbackAdapter: boolean;
  // Vendor, architecture, device and description as the adapter gives them, joined.
  text: string;
}

// "gpu": WebGL2 from 500 nodes and the CPU kernel below; "cpu": the CPU kernel always.
export type SettleEngine = 'gpu' | 'cpu';
// "unknown-device": the desktop plug-in opened, but neither it nor the webview has named the
// device yet (the tier probe names none, the webview masks its renderer).
export type EngineCause = 'hardware-gpu' | 'software-gpu' | 'unknown-device' | 'no-gpu-engine' | 'address' | 'setting';

export interface SimEngineChoice {
  settle: SettleEngine;
  // "webgpu" is the page's GPU engine: the plug-in on the desktop page, WebGPU in a browser.
  yarn: SolverBackend;
  // The page's GPU yarn engine, which "webgpu" stands for.
  gpuEngine: 'webgpu' | 'native';
  cause: EngineCause;
  // The graphics device the choice was made on, for the log and the simulation tab; may be "".
  device: string;
}

// Renderer texts a browser gives in place of the real one (WebKit answers "Apple GPU" on
// every platform); they tell nothing of the device.
const MASKED_RENDERER = /^(apple gpu|webkit webgl)$/i;

export function isSoftwareAdapter(adapter: AdapterFacts): boolean {
  return adapter.isFallbackAdapter || isSoftwareRenderer(adapter.text);
}

// The shortest name of the device a person can recognise: the adapter's words, else the
// renderer inside a WebGL "ANGLE (vendor, renderer, driver)" text.
function deviceName(facts: GpuFacts): string {
  const adapter = facts.adapter?.text.trim() ?? '';
  if (adapter !== '') return adapter;
  const renderer = facts.webglRenderer?.trim() ?? '';
  const angle = /^ANGLE \((?:[^,]*),\s*(.*?)(?:,[^,()]*)?\)$/.exec(renderer);
  return angle ? angle[1]! : renderer;
}

/** The engines for a page: `probe.opened` says whether its GPU yarn engine opened (the WebGPU
 *  probe or, on the desktop page, the plug-in's probe answered a tier). */
export function chooseSimEngines(
  facts: GpuFacts,
  probe: { opened: boolean; native: boolean },
  search: string,
): SimEngineChoice {
  const gpuEngine = probe.opened;
  const masked = facts.webglRenderer !== null && MASKED_RENDERER.test(facts.webglRenderer.trim());
  const known: GpuFacts = masked ? { ...facts, webglRenderer: null } : facts;
  const base = { device: deviceName(known), gpuEngine: probe.native ? ('native' as const) : ('webgpu' as const) };
  const webglSoftware = known.webglRenderer !== null && isSoftwareRenderer(known.webglRenderer);
  const adapterSoftware = known.adapter !== null && isSoftwareAdapter(known.adapter);
  if (new URLSearchParams(search).has('simtier') && gpuEngine) {
    return { ...base, settle: 'gpu', yarn: 'webgpu', cause: 'address' };
  }
  if (!gpuEngine) return { ...base, settle: webglSoftware ? 'cpu' : 'gpu', yarn: 'cpu', cause: 'no-gpu-engine' };
  // An adapter that tells nothing of itself is judged by the page's WebGL2.
  const software = adapterSoftware || (known.adapter?.text.trim() === '' && webglSoftware);
  if (software || webglSoftware) {
    return { ...base, settle: 'cpu', yarn: software ? 'cpu' : 'webgpu', cause: 'software-gpu' };
  }
  // On a software device the WebGL2 settle takes minutes where the CPU kernel takes seconds,
  // and on a hardware one the CPU kernel is still quick: until the plug-in's start names its
  // device, the settle takes the CPU kernel.
  if (probe.native && known.adapter === null && known.webglRenderer === null) {
    return { ...base, settle: 'cpu', yarn: 'webgpu', cause: 'unknown-device' };
  }
  // A hardware device, or one that tells nothing of itself: the thresholds as they stand.
  return { ...base, settle: 'gpu', yarn: 'webgpu', cause: 'hardware-gpu' };
}

/** The choice once the desktop plug-in has opened its device and named it (its tier probe
 *  names none): a software device moves the settle and the yarn to the CPU kernels, as the
 *  probe moves them where it sees one. A choice the solver setting or the address forced, or
 *  one already off the plug-in, stands. */
export function withOpenedNativeDevice(choice: SimEngineChoice, adapter: string): SimEngineChoice {
  const forced = choice.cause === 'setting' || choice.cause === 'address';
  if (forced || choice.gpuEngine !== 'native' || choice.yarn !== 'webgpu') return choice;
  const device = adapter.trim();
  if (isSoftwareAdapter({ isFallbackAdapter: false, text: adapter })) {
    return { ...choice, settle: 'cpu', yarn: 'cpu', cause: 'software-gpu', device };
  }
  // A named hardware device takes the settle back to WebGL2 from 500 nodes.
  if (choice.cause === 'unknown-device' && device !== '') {
    return { ...choice, settle: 'gpu', cause: 'hardware-gpu', device };
  }
  return choice;
}

/** The choice once the solver setting names a yarn back end. */
export function withSolverSetting(choice: SimEngineChoice, setting: SolverBackend): SimEngineChoice {
  return { ...choice, yarn: setting, cause: 'setting' };
}

/** Whether a simulation can start on the engines chosen: the CPU kernels always can; the GPU
 *  engine only where the probe opened it. */
export function simEnginesRun(state: { webgpuAvailable: boolean; simEngine: SimEngineChoice | null }): boolean {
  if (state.simEngine === null) return state.webgpuAvailable;
  return state.simEngine.yarn === 'cpu' || state.webgpuAvailable;
}

/** The one log line of a choice. */
export function engineChoiceLine(choice: SimEngineChoice): string {
  const device = choice.device === '' ? '' : ` on "${choice.device}"`;
  return `[sim-engine] settle=${choice.settle} yarn=${choice.yarn} (${choice.cause}${device})`;
}
