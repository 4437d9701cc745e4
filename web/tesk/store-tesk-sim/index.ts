// The simulation state plug-in: makes the page's simulation store, registers it as the
// document section "TESK_SIM_STATE@1", provides it, and starts the start-up graphics probe
// without waiting for it, once the first chart frame is on screen.
import { pageStoreSweep } from '../chart-model/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { isNativeSimTarget, nativeSimClient } from '../native-shell/api.ts';
import { pageWebglRenderer } from '../../tolva/base/graphics-device.ts';
import { probeWebGpu } from '../sim-backend/api.ts';
import { registerDocumentSection } from '../store-chart-state/api.ts';
import { SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { TESK_SIM_STATE } from './api.ts';
import { TeskSimStateImpl } from './sim-state.ts';
import { afterFirstChartFrame, runStartupProbe } from './start-probe.ts';

export default class SimStateStorePlugin implements Plugin {
  private active = false;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry } = this.context;
    const state = new TeskSimStateImpl(pageStoreSweep());
    registerDocumentSection(registry, state);
    registry.provide(TESK_SIM_STATE, () => state);
    this.active = true;
    void afterFirstChartFrame(registry.consume(SYSTEM_COORDINATOR), window).then(() => {
      if (this.active) return this.probe(state);
    });
  }

  private probe(state: TeskSimStateImpl): Promise<void> {
    return runStartupProbe(state, {
      isNativeSimTarget: () => isNativeSimTarget(),
      probeNativeSim: async () => (await nativeSimClient()).probeNativeSim(),
      probeWebGpu: () => probeWebGpu(),
      webglRenderer: () => pageWebglRenderer(),
      search: window.location.search,
      log: (line) => console.info(line),
    });
  }

  deactivate(): void {
    this.active = false;
    this.context.registry.unprovide(TESK_SIM_STATE);
  }
}
