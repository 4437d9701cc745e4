// The kernel, the real logger, bus and coordinator, and a bundle that registers the
// application's four start-up steps: the kernel reaches CORE_READY and runs the plan once every
// plug-in is active.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { PluginBundle, PluginContext } from '../kernel/manifest.ts';
import { PluginKernel } from '../kernel/plugin-kernel.ts';
import { manifest as eventsManifest } from '../system-events/manifest.ts';
import { manifest as loggerManifest } from '../system-logger/manifest.ts';
import { SYSTEM_COORDINATOR, type PlanProgress } from './api.ts';
import { manifest as coordinatorManifest } from './manifest.ts';

const progress: PlanProgress[] = [];

class StartupStepsForTest {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const coordinator = this.context.registry.consume(SYSTEM_COORDINATOR);
    const steps: Array<[string, string, number]> = [
      ['startup.core-ready', 'CORE_READY', 5],
      ['startup.wasm-ready', 'WASM_READY', 10],
      ['startup.viewport-ready', 'VIEWPORT_READY', 10],
      ['startup.app-interactive', 'APP_INTERACTIVE', 5],
    ];
    for (const [id, barrier, weight] of steps)
      coordinator.registerStep({ id, after: [barrier], weight, run: async () => undefined });
    coordinator.onProgress((report) => progress.push(report));
  }

  deactivate(): void {}
}

test('the start-up plan reports 5 of 30 at CORE_READY and 10 of 30 once interactive; APP_READY is never reached', async (t) => {
  t.mock.method(console, 'log', () => undefined);
  const bundles: PluginBundle[] = [
    { manifest: loggerManifest, load: () => import('../system-logger/index.ts') },
    { manifest: eventsManifest, load: () => import('../system-events/index.ts') },
    { manifest: coordinatorManifest, load: () => import('./index.ts') },
    {
      manifest: {
        name: '@test/startup-steps',
        version: '1.0.0',
        layer: 1,
        requires: { services: { 'SYSTEM_COORDINATOR@1': { version: '^1.0.0' } } },
      },
      load: async () => ({ default: StartupStepsForTest }),
    },
  ];
  const kernel = new PluginKernel(
    bundles,
    {},
    { console: { log: () => undefined, warn: () => undefined, error: () => undefined } },
  );
  await kernel.start();
  const coordinator = kernel.consume(SYSTEM_COORDINATOR);
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.equal(coordinator.getBarrierState('CORE_READY').reached, true);
  assert.deepEqual(progress.at(-1), { done: 5, total: 30, step: 'startup.core-ready' });
  coordinator.reachBarrier('APP_INTERACTIVE');
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.deepEqual(progress.at(-1), { done: 10, total: 30, step: 'startup.app-interactive' });
  assert.equal(coordinator.getBarrierState('APP_READY').reached, false);
  await kernel.shutdown();
});
