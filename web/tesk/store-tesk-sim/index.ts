// The simulation state plug-in: makes the page's simulation store, registers it as the
// document section "TESK_SIM_STATE@1" and provides it. The start-up graphics probe belongs to
// the simulation back ends and starts with them.
import { pageStoreSweep } from '../chart-model/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { registerDocumentSection } from '../store-chart-state/api.ts';
import { TESK_SIM_STATE } from './api.ts';
import { TeskSimStateImpl } from './sim-state.ts';

export default class SimStateStorePlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry } = this.context;
    const state = new TeskSimStateImpl(pageStoreSweep());
    registerDocumentSection(registry, state);
    registry.provide(TESK_SIM_STATE, () => state);
  }

  deactivate(): void {
    this.context.registry.unprovide(TESK_SIM_STATE);
  }
}
