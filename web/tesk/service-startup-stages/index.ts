// The start-up stages plug-in: registers the plan's four steps with the coordinator. Each step
// is empty; it only marks its barrier in the plan's progress. The kernel runs the plan once
// every plug-in is active.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { STARTUP_STEPS } from './api.ts';

export default class ServiceStartupStagesPlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const coordinator = registry.consume(SYSTEM_COORDINATOR);
    for (const step of STARTUP_STEPS) {
      coordinator.registerStep({ id: step.id, after: [step.after], weight: step.weight, run: () => undefined });
    }
    logger.log('Registered startup milestone steps (core/wasm/viewport/interactive)');
  }

  deactivate(): void {}
}
