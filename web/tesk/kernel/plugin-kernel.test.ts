import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PluginKernel, type KernelConsole } from './plugin-kernel.ts';
import type { PluginBundle, PluginContext, PluginManifest, PluginModule } from './manifest.ts';
import { serviceToken } from './service-token.ts';
import { KERNEL_I18N, KERNEL_SYSTEM_COMMANDS, KERNEL_SYSTEM_COORDINATOR } from './kernel-services.ts';
import { LAYOUT_DEFAULTS_CATALOG, SERIALIZER_CATALOG, SHORTCUTS_CATALOG } from './catalogs.ts';
import type { ContributionPoint, ContributionTiming } from './contribution-point.ts';

interface Recorder extends KernelConsole {
  lines: string[];
}

function recorder(): Recorder {
  const lines: string[] = [];
  const push =
    (kind: string) =>
    (...args: unknown[]) =>
      lines.push(`${kind}: ${args.map((a) => (a instanceof Error ? a.message : String(a))).join(' ')}`);
  return { lines, log: push('log'), warn: push('warn'), error: push('error') };
}

interface Spec {
  layer?: number;
  provides?: PluginManifest['provides'];
  requires?: string[];
  triggers?: unknown[];
  contributes?: Record<string, unknown>;
  i18n?: PluginManifest['i18n'];
  activate?: (context: PluginContext) => void | Promise<void>;
  deactivate?: () => void | Promise<void>;
  noDefault?: boolean;
  // Stands in for loading the plug-in's code; by default it gives the test plug-in at once.
  load?: (module: PluginModule) => Promise<PluginModule>;
}

// Builds a bundle whose plug-in writes "new/activate/deactivate <name>" to the journal.
function bundle(name: string, journal: string[], spec: Spec = {}): PluginBundle {
  const manifest: PluginManifest = {
    name,
    version: '1.0.0',
    layer: spec.layer ?? 1,
    provides: spec.provides ?? {},
    requires: { services: Object.fromEntries((spec.requires ?? []).map((id) => [id, { version: '^1.0.0' }])) },
    ...(spec.contributes ? { contributes: spec.contributes } : {}),
    ...(spec.triggers ? { activationTriggers: spec.triggers as PluginManifest['activationTriggers'] } : {}),
    ...(spec.i18n ? { i18n: spec.i18n } : {}),
  };
  class TestPlugin {
    constructor(private readonly context: PluginContext) {
      journal.push(`new ${name}`);
    }
    async activate() {
      journal.push(`activate ${name}`);
      await spec.activate?.(this.context);
    }
    async deactivate() {
      journal.push(`deactivate ${name}`);
      await spec.deactivate?.();
    }
  }
  const module: PluginModule = spec.noDefault ? {} : { default: TestPlugin };
  return { manifest, load: () => (spec.load ? spec.load(module) : Promise.resolve(module)) };
}

// A coordinator whose barriers the test reaches by hand.
function fakeCoordinator() {
  const waiting = new Map<string, Array<() => void>>();
  const reached: string[] = [];
  return {
    reached,
    planRuns: 0,
    awaitBarrier(name: string) {
      return new Promise<void>((resolve) => waiting.set(name, [...(waiting.get(name) ?? []), resolve]));
    },
    reachBarrier(name: string) {
      reached.push(name);
      for (const wake of waiting.get(name) ?? []) wake();
      waiting.delete(name);
    },
    runPlan() {
      this.planRuns++;
    },
  };
}

// A command registry that runs lazy activators the way the real one does.
function fakeCommands() {
  const activators = new Map<string, Array<() => Promise<void>>>();
  return {
    registerLazyActivator(id: string, activator: () => Promise<void>) {
      activators.set(id, [...(activators.get(id) ?? []), activator]);
    },
    async execute(id: string) {
      await Promise.all((activators.get(id) ?? []).map((run) => run()));
    },
  };
}

function fakeI18n() {
  const listeners = new Set<() => void>();
  return {
    namespaces: [] as string[],
    setLocale() {
      for (const listener of listeners) listener();
    },
    registerNamespace(namespace: string) {
      this.namespaces.push(namespace);
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// A point whose owner writes "<key> <plug-in>: <entries>" to the journal for every hand-over.
function recordingPoint(key: string, timing: ContributionTiming, journal: string[]): ContributionPoint<string> {
  return {
    key,
    timing,
    normalize: (raw) => (Array.isArray(raw) ? raw.map(String) : []),
    apply: (plugin, entries) => journal.push(`${key} ${plugin}: ${entries.join(',')}`),
  };
}

const provideOn =
  <T>(id: string, service: T) =>
  (context: PluginContext) =>
    context.registry.provide(serviceToken<T>(id), () => service);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

test('the registry caches what a factory returns, undefined included, and forgets it on unprovide', () => {
  const out = recorder();
  const kernel = new PluginKernel([], {}, { console: out });
  const token = serviceToken<unknown>('THING@1');
  let made = 0;
  assert.equal(kernel.tryConsume(token), null);
  assert.throws(() => kernel.consume(token), { message: '[kernel] service not found or no provider for: THING@1' });
  kernel.provide(token, () => {
    made++;
    return undefined;
  });
  assert.equal(kernel.consume(token), undefined);
  assert.equal(kernel.consume(serviceToken('THING@1')), undefined, 'a token with the same id is the same service');
  assert.equal(made, 1);
  kernel.provide(token, () => 'second');
  assert.deepEqual(out.lines, ['warn: [kernel] Service provider for THING@1 is being overridden']);
  assert.equal(kernel.consume(token), undefined, 'an instance already made stays cached');
  kernel.unprovide(token);
  assert.equal(kernel.tryConsume(token), null);
});

test('start activates plug-ins one after another in dependency order, then makes eager services', async () => {
  const journal: string[] = [];
  const out = recorder();
  const coordinator = fakeCoordinator();
  let release!: () => void;
  const slow = new Promise<void>((resolve) => (release = resolve));
  const kernel = new PluginKernel(
    [
      bundle('user', journal, { layer: 2, requires: ['BASE@1'] }),
      bundle('base', journal, {
        provides: { 'BASE@1': { version: '1', eager: true }, 'SYSTEM_COORDINATOR@1': { version: '1' } },
        activate: async (context) => {
          context.registry.provide(serviceToken('BASE@1'), () => journal.push('make BASE@1'));
          context.registry.provide(KERNEL_SYSTEM_COORDINATOR, () => coordinator);
          await slow;
        },
      }),
    ],
    { locales: ['en'] },
    { console: out },
  );
  assert.deepEqual(kernel.activationOrder, ['base', 'user']);
  const started = kernel.start();
  await flush();
  assert.deepEqual(journal, ['new base', 'activate base'], 'the next plug-in waits for activate()');
  release();
  await started;
  assert.deepEqual(journal, ['new base', 'activate base', 'new user', 'activate user', 'make BASE@1']);
  assert.ok(kernel.isActivated('user'));
  assert.deepEqual(coordinator.reached, ['CORE_READY']);
  assert.equal(coordinator.planRuns, 1);
  assert.deepEqual(out.lines, ['log: [kernel] all plugins activated successfully.']);
  assert.deepEqual(kernel.getConfig(), { locales: ['en'] });
});

test('a failing start rolls back to nothing active and no services, and passes the failure on', async () => {
  const journal: string[] = [];
  const out = recorder();
  const kernel = new PluginKernel(
    [
      bundle('first', journal, { provides: { 'FIRST@1': { version: '1' } }, activate: provideOn('FIRST@1', 1) }),
      bundle('second', journal, { deactivate: () => Promise.reject(new Error('cannot stop')) }),
      bundle('broken', journal, { activate: () => Promise.reject(new Error('broken refuses')) }),
      bundle('never', journal),
    ],
    {},
    { console: out },
  );
  await assert.rejects(kernel.start(), { message: 'broken refuses' });
  assert.deepEqual(journal, [
    'new first',
    'activate first',
    'new second',
    'activate second',
    'new broken',
    'activate broken',
    'deactivate second',
    'deactivate first',
  ]);
  assert.ok(!kernel.isActivated('first') && !kernel.isActivated('second') && !kernel.isActivated('broken'));
  assert.equal(kernel.tryConsume(serviceToken('FIRST@1')), null);
  assert.equal(kernel.tryConsume(SHORTCUTS_CATALOG), null);
  assert.match(out.lines[0] ?? '', /^error: \[kernel\] activation failed: broken refuses\nError: broken refuses/);
  assert.equal(out.lines[1], 'warn: [kernel] deactivation of second failed during rollback: cannot stop');
});

test('start refuses plug-ins that cannot be activated, naming the fault', async () => {
  const cases: Array<[string, Spec, string]> = [
    ['a module without a default export', { noDefault: true }, '[kernel] plugin "p" missing default export class'],
    [
      'a lazy plug-in with an eager service',
      { triggers: ['onStartupFinished'], provides: { 'P@1': { version: '1', eager: true } } },
      '[kernel] service not found or no provider for: P@1',
    ],
    ['code that cannot be loaded', { load: () => Promise.reject(new Error('chunk unreachable')) }, 'chunk unreachable'],
    ['an unknown trigger text', { triggers: ['onSunrise'] }, 'Unknown activation trigger string: onSunrise'],
    [
      'a barrier trigger without a name',
      { triggers: ['onBarrier:'] },
      'Activation trigger "onBarrier" requires a barrier name',
    ],
    [
      'a command trigger without an id',
      { triggers: ['onCommand:'] },
      'Activation trigger "onCommand" requires a command id',
    ],
    [
      'a trigger that is neither text nor object',
      { triggers: [7] },
      'Activation trigger must be an object when not provided as string',
    ],
    [
      'a barrier object without a text name',
      { triggers: [{ type: 'onBarrier', name: 3 }] },
      'Activation trigger "onBarrier" requires a string name',
    ],
    [
      'a command object without a text id',
      { triggers: [{ type: 'onCommand' }] },
      'Activation trigger "onCommand" requires a string id',
    ],
    ['an unknown trigger type', { triggers: [{ type: 'onLaunch' }] }, 'Unknown activation trigger type: onLaunch'],
  ];
  for (const [what, spec, message] of cases) {
    const kernel = new PluginKernel([bundle('p', [], spec)], {}, { console: recorder() });
    await assert.rejects(kernel.start(), { message }, what);
  }
});

test('a lazy plug-in is listed at start, and its code is loaded and activated once, by its command or by its barrier', async () => {
  const journal: string[] = [];
  const out = recorder();
  const coordinator = fakeCoordinator();
  const commands = fakeCommands();
  let loads = 0;
  const kernel = new PluginKernel(
    [
      bundle('platform', journal, {
        provides: { 'SYSTEM_COORDINATOR@1': { version: '1' }, 'SYSTEM_COMMANDS@1': { version: '1' } },
        activate: (context) => {
          context.registry.provide(KERNEL_SYSTEM_COORDINATOR, () => coordinator);
          context.registry.provide(KERNEL_SYSTEM_COMMANDS, () => commands);
          context.registry.registerContributionPoint(recordingPoint('actions', 'listed', journal));
        },
      }),
      bundle('palette', journal, {
        layer: 4,
        requires: ['SYSTEM_COMMANDS@1'],
        triggers: ['onCommand:palette.show', { type: 'onBarrier', name: 'APP_INTERACTIVE' }],
        contributes: { actions: ['palette.show'] },
        load: async (module) => {
          loads++;
          await flush();
          return module;
        },
      }),
    ],
    {},
    { console: out },
  );
  await kernel.start();
  assert.ok(!kernel.isActivated('palette'));
  assert.equal(loads, 0, "a lazy plug-in's code waits for its trigger");
  assert.ok(journal.includes('actions palette: palette.show'), 'its actions are listed all the same');
  await Promise.all([commands.execute('palette.show'), kernel.activatePlugin('palette')]);
  assert.ok(kernel.isActivated('palette'));
  coordinator.reachBarrier('APP_INTERACTIVE');
  await flush();
  assert.equal(loads, 1);
  assert.deepEqual(
    journal.filter((line) => line.endsWith('palette')),
    ['new palette', 'activate palette'],
  );
  assert.ok(out.lines.includes('log: [kernel] lazily activated plugin: palette'));
  await assert.rejects(kernel.activatePlugin('nobody'), {
    message: '[kernel] activatePlugin: bundle not found for "nobody"',
  });
});

test('a lazy plug-in whose code arrives after the kernel shut down is not activated', async () => {
  const journal: string[] = [];
  const out = recorder();
  let arrive = () => {};
  const kernel = new PluginKernel(
    [
      bundle('logger', journal, {
        provides: { 'LOGGER@1': { version: '1' } },
        activate: (context) => context.registry.provide({ id: 'LOGGER@1' }, () => ({})),
      }),
      bundle('late', journal, {
        layer: 2,
        requires: ['LOGGER@1'],
        triggers: ['onCommand:late.run'],
        activate: (context) => void context.registry.consume({ id: 'LOGGER@1' }),
        load: (module) => new Promise((resolve) => (arrive = () => resolve(module))),
      }),
    ],
    {},
    { console: out },
  );
  await kernel.start();
  const activation = kernel.activatePlugin('late');
  await flush();
  await kernel.shutdown();
  arrive();
  await activation;
  assert.ok(!kernel.isActivated('late'));
  assert.ok(!journal.includes('activate late'), journal.join());
  assert.deepEqual(
    out.lines.filter((line) => line.startsWith('error')),
    [],
  );
});

test('a lazy activation that fails is logged, leaves the plug-in lazy, and is tried again next time', async () => {
  const journal: string[] = [];
  const out = recorder();
  const coordinator = fakeCoordinator();
  let attempts = 0;
  const kernel = new PluginKernel(
    [
      bundle('platform', journal, {
        provides: { 'SYSTEM_COORDINATOR@1': { version: '1' } },
        activate: (context) => context.registry.provide(KERNEL_SYSTEM_COORDINATOR, () => coordinator),
      }),
      bundle('eco', journal, {
        triggers: ['onBarrier:CORE_READY'],
        activate: () => {
          attempts++;
          if (attempts === 1) throw new Error('not yet');
        },
      }),
    ],
    {},
    { console: out },
  );
  await kernel.start();
  await flush();
  assert.ok(
    out.lines.includes('error: [activation-hooks] plugin "eco" failed to activate on barrier "CORE_READY": not yet'),
  );
  assert.ok(!kernel.isActivated('eco'));
  await kernel.activatePlugin('eco');
  assert.ok(kernel.isActivated('eco'));
  assert.equal(attempts, 2);
});

test('command triggers wait in a queue until a command registry exists', async () => {
  const journal: string[] = [];
  const out = recorder();
  const commands = fakeCommands();
  const kernel = new PluginKernel(
    [
      bundle('late-commands', journal, {
        triggers: ['onCommand:late.boot'],
        provides: { 'SYSTEM_COMMANDS@1': { version: '1' } },
        activate: (context) => context.registry.provide(KERNEL_SYSTEM_COMMANDS, () => commands),
      }),
      bundle('palette', journal, { triggers: ['onCommand:palette.show'] }),
    ],
    {},
    { console: out },
  );
  await kernel.start();
  await kernel.activatePlugin('late-commands');
  assert.ok(out.lines.includes('log: [kernel] bound queued onCommand activator for palette.show (palette)'));
  await commands.execute('palette.show');
  assert.ok(kernel.isActivated('palette'));
});

test('a point gets the entries of plug-ins met before its owner, by its timing, and those that wait for it', async () => {
  const journal: string[] = [];
  const i18n = fakeI18n();
  const contributes = { catalog: ['c'], ui: { panels: ['p'] }, menu: ['m'], later: ['l'] };
  const kernel = new PluginKernel(
    [
      bundle('early', [], { contributes }),
      bundle('owner', [], {
        provides: { 'OWNER@1': { version: '1' }, 'I18N@1': { version: '1' } },
        activate: (context) => {
          context.registry.provide(KERNEL_I18N, () => i18n);
          context.registry.registerContributionPoint(recordingPoint('catalog', 'declared', journal));
          context.registry.registerContributionPoint(recordingPoint('ui.panels', 'active', journal));
          context.registry.registerContributionPoint(recordingPoint('menu', 'listed', journal));
          journal.push('-- owner registered');
        },
      }),
      bundle('late', [], { requires: ['OWNER@1'], contributes }),
      bundle('lazy', [], { triggers: ['onStartupFinished'], contributes, i18n: { en: { 'cmd.x.title': 'X' } } }),
    ],
    {},
    { console: recorder() },
  );
  await kernel.start();
  journal.push('-- started');
  i18n.setLocale();
  journal.push('-- locale changed');
  await kernel.activatePlugin('lazy');
  journal.push('-- lazy activated');
  kernel.registerContributionPoint(recordingPoint('later', 'active', journal));
  assert.deepEqual(journal, [
    'catalog early: c',
    'catalog late: c',
    'catalog lazy: c',
    'ui.panels early: p',
    'menu early: m',
    '-- owner registered',
    'ui.panels late: p',
    'menu late: m',
    'menu lazy: m',
    // the locale refresh at the end of start
    'menu early: m',
    'menu late: m',
    'menu lazy: m',
    '-- started',
    'menu early: m',
    'menu late: m',
    'menu lazy: m',
    '-- locale changed',
    'ui.panels lazy: p',
    'menu lazy: m',
    '-- lazy activated',
    'later early: l',
    'later late: l',
    'later lazy: l',
  ]);
  assert.deepEqual(i18n.namespaces, ['lazy']);
  assert.throws(() => kernel.registerContributionPoint(recordingPoint('menu', 'listed', journal)), {
    message: '[kernel] contribution point "menu" is already registered',
  });
});

test('catalogs collect contributions of every plug-in, lazy ones included, and refuse duplicates', async () => {
  const journal: string[] = [];
  const kernel = new PluginKernel(
    [
      bundle('one', journal, {
        contributes: {
          shortcuts: [
            { actionId: 'go', key: 'p', modifiers: ['ctrl', 3, 'shift'] },
            { actionId: 'go', key: 'g', modifiers: [] },
          ],
          layoutDefaults: {
            panes: [{ key: 'props', tag: 'x-props', collapsed: 'yes', anchors: { sideH: 'middle', sideV: 'top' } }],
          },
          serializers: [{ id: 's', kind: 'doc', extra: 1 }],
        },
      }),
      bundle('two', journal, {
        triggers: ['onStartupFinished'],
        contributes: { shortcuts: [{ actionId: 'go', key: 'h' }] },
      }),
    ],
    {},
    { console: recorder() },
  );
  const shortcuts = kernel.consume(SHORTCUTS_CATALOG);
  assert.deepEqual(shortcuts.getByAction('go'), [
    { actionId: 'go', key: 'p', modifiers: ['ctrl', 'shift'], plugin: 'one' },
    { actionId: 'go', key: 'g', plugin: 'one' },
    { actionId: 'go', key: 'h', plugin: 'two' },
  ]);
  assert.deepEqual(shortcuts.getByAction('none'), []);
  assert.deepEqual(kernel.consume(LAYOUT_DEFAULTS_CATALOG).getPane('props'), {
    key: 'props',
    tag: 'x-props',
    x: 0,
    y: 0,
    collapsed: false,
    showCloseButton: false,
    defaultVisible: false,
    anchors: { sideV: 'top' },
    plugin: 'one',
  });
  const serializers = kernel.consume(SERIALIZER_CATALOG);
  let told = 0;
  serializers.subscribe(() => told++);
  await kernel.start();
  assert.deepEqual(serializers.listFlat(), [{ id: 's', kind: 'doc', extra: 1, plugin: 'one' }]);
  assert.equal(told, 1);

  const duplicates: Array<[string, Record<string, unknown>, string]> = [
    [
      'pane',
      { layoutDefaults: { panes: [{ key: 'k', tag: 't' }] } },
      "[kernel] duplicate layout default for pane key 'k' from b; previous from a",
    ],
    [
      'cursor policy',
      { cursorPolicies: [{ toolId: 'pen', cursor: 'crosshair' }] },
      "[kernel] duplicate cursor policy for tool 'pen' from b; previous from a",
    ],
  ];
  for (const [what, contributes, message] of duplicates) {
    assert.throws(
      () =>
        new PluginKernel(
          [bundle('a', [], { contributes }), bundle('b', [], { contributes })],
          {},
          { console: recorder() },
        ),
      { message },
      what,
    );
  }
});

test('shutdown deactivates in reverse order, reports failures and clears every service', async () => {
  const journal: string[] = [];
  const out = recorder();
  const kernel = new PluginKernel(
    [
      bundle('a', journal, { provides: { 'A@1': { version: '1' } }, activate: provideOn('A@1', 'a') }),
      bundle('b', journal, { deactivate: () => Promise.reject(new Error('stuck')) }),
      bundle('c', journal),
    ],
    {},
    { console: out },
  );
  await kernel.start();
  await kernel.shutdown();
  assert.deepEqual(
    journal.filter((line) => line.startsWith('deactivate')),
    ['deactivate c', 'deactivate b', 'deactivate a'],
  );
  assert.ok(!kernel.isActivated('b'));
  assert.equal(kernel.tryConsume(serviceToken('A@1')), null);
  assert.equal(out.lines.at(-1), 'warn: [kernel] shutdown completed with errors: b,Error: stuck');
});
