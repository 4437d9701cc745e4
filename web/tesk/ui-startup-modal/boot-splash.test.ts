import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { EventBus } from '../system-events/api.ts';
import { ActivityCoordinator } from '../system-coordinator/coordinator.ts';
import { STARTUP_STEPS } from '../service-startup-stages/api.ts';
import { BootSplash, progressLine } from './boot-splash.ts';

test('the progress line names the settled step, its share of the plan and the weights', () => {
  const cases: Array<[{ done: number; total: number; step?: string }, string]> = [
    [{ done: 0, total: 0 }, 'Starting…'],
    [{ done: 0, total: 30 }, 'Starting… 0% (0/30)'],
    [{ done: 5, total: 30, step: 'startup.core-ready' }, 'Core ready 17% (5/30: startup.core-ready)'],
    [{ done: 10, total: 30, step: 'startup.app-interactive' }, 'App interactive 33% (10/30: startup.app-interactive)'],
    [{ done: 3, total: 4, step: 'other.step' }, 'Starting… 75% (3/4: other.step)'],
  ];
  for (const [progress, line] of cases) assert.equal(progressLine(progress), line);
  assert.equal(
    progressLine({ done: 5, total: 30, step: 'startup.core-ready' }, (key) => `<${key}>`),
    '<service_startup_stages.core_ready> 17% (5/30: startup.core-ready)',
  );
});

const quietLogger = () => {
  const lines: string[] = [];
  return {
    lines,
    debug: () => undefined,
    log: (message: string) => lines.push(`log: ${message}`),
    warn: (message: string) => lines.push(`warn: ${message}`),
    error: (message: string, error?: unknown) =>
      lines.push(`error: ${message}${error instanceof Error ? ` (${error.message})` : ''}`),
  };
};

function coordinatorWithPlan() {
  const bus = { publish: () => undefined, subscribe: () => () => undefined } as unknown as EventBus;
  const clock = { now: () => 0, setInterval: () => 0, clearInterval: () => undefined };
  const coordinator = new ActivityCoordinator(bus, quietLogger() as never, clock);
  for (const step of STARTUP_STEPS)
    coordinator.registerStep({ id: step.id, after: [step.after], weight: step.weight, run: () => undefined });
  return coordinator;
}

function fakePage() {
  const progress = { textContent: 'Starting… 0% (0/100)' };
  const page = { removed: false, progress };
  const splash = { remove: () => (page.removed = true) };
  const root = {
    querySelector: (selector: string) =>
      page.removed
        ? null
        : selector === '#tesk-startup-progress'
          ? progress
          : selector.startsWith('[data')
            ? splash
            : null,
  };
  return { page, root: root as unknown as Pick<Document, 'querySelector'> };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('the splash follows the plan, goes at APP_INTERACTIVE and then reaches BOOT_SPLASH_DISMISSED', async () => {
  const coordinator = coordinatorWithPlan();
  const { page, root } = fakePage();
  const logger = quietLogger();
  const texts: string[] = [];
  const splash = new BootSplash({ root, coordinator: () => coordinator, logger });
  splash.start();
  const record = () => texts.at(-1) !== page.progress.textContent && texts.push(page.progress.textContent);
  coordinator.onProgress(() => record());
  record();
  coordinator.reachBarrier('CORE_READY');
  void coordinator.runPlan();
  await settle();
  assert.deepEqual(texts, ['Starting…', 'Starting… 0% (0/30)', 'Core ready 17% (5/30: startup.core-ready)']);
  assert.equal(page.removed, false);

  coordinator.reachBarrier('APP_INTERACTIVE');
  await settle();
  assert.equal(page.removed, true);
  assert.equal(coordinator.getBarrierState('BOOT_SPLASH_DISMISSED').reached, true);
  assert.equal(page.progress.textContent, 'Core ready 17% (5/30: startup.core-ready)', 'no longer listening');
  assert.deepEqual(logger.lines, ['log: Removed startup modal (boot splash dismissed)']);
});

test('without the splash markup only a warning is logged; a coordinator gone by the barrier is an error', async () => {
  const coordinator = coordinatorWithPlan();
  const logger = quietLogger();
  new BootSplash({ root: { querySelector: () => null } as never, coordinator: () => coordinator, logger }).start();
  coordinator.reachBarrier('APP_INTERACTIVE');
  await settle();
  assert.deepEqual(logger.lines, ['warn: no startup modal found in DOM, skipping']);
  assert.equal(coordinator.getBarrierState('BOOT_SPLASH_DISMISSED').reached, false);

  let present = true;
  const second = coordinatorWithPlan();
  const { page, root } = fakePage();
  const failing = quietLogger();
  new BootSplash({ root, coordinator: () => (present ? second : null), logger: failing }).start();
  present = false;
  second.reachBarrier('APP_INTERACTIVE');
  await settle();
  assert.equal(page.removed, true);
  assert.deepEqual(failing.lines, [
    'error: Failed to dismiss boot splash (System coordinator missing when dismissing boot splash)',
  ]);
});
