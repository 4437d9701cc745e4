// The plug-in kernel: validates and orders the bundle list, activates the plug-ins one after
// another, keeps the service registry every plug-in and element receives, activates lazy
// plug-ins when their trigger fires, and deactivates everything in reverse order on shutdown.
// It loads a plug-in's code only when it activates the plug-in, hands manifest contributions to
// the points their owners register, and knows no kind of contribution itself beyond its own
// four catalogs. It renders nothing (the root element `tesk-app` does) and knows no knitting.
// Page thread only; activation is strictly sequential.
//
// HOW A PLUG-IN JOINS
// 1. A folder web/tesk/<name without the scope>/, e.g. web/tesk/system-events/ for
//    "@pv/system-events", holding:
//    - manifest.ts: `export const manifest: PluginManifest = {name, version: '1.0.0', layer,
//      provides, requires: {services}, contributes?, activationTriggers?, i18n?}`. Every
//      manifest is imported at start, so it holds data only and imports types only. Require
//      only services of plug-ins on the same or a lower layer (1-5); mark a service you can do
//      without `optional: true`. `eager: true` on a provided service creates it right after
//      start-up; lazy plug-ins (non-empty activationTriggers) may not have eager services.
//    - index.ts: the plug-in's code, `export default class ... implements Plugin` with
//      constructor({manifest, registry}), activate() (take your logger from LOGGER@1 under
//      your manifest name, `provide` your services) and deactivate() (`unprovide` them);
//      either may be async. The kernel loads it when it activates the plug-in (a lazy one only
//      when its trigger fires), and esbuild gives it a chunk of its own: nothing else may
//      import it.
//    - api.ts: what others may use of the plug-in, and nothing else: its service tokens
//      (`export const EVENTS = serviceToken<EventBus>('EVENTS@1');`) and their types, the
//      topics it publishes with their payload types (`topic<Payload>(name)` from
//      system-events/api.ts), and the entry types of the contribution points it owns. Other
//      folders import only this file of yours, and your code imports of other plug-ins only
//      their api.ts (besides the kernel and web/tolva). For a service the kernel itself calls
//      (kernel-services.ts), export the kernel's token object, typed with your full interface.
//    - small modules with their *.test.ts beside them.
// 2. One line in web/tesk/bundle-list.ts pairing the manifest with the loader of the code:
//    `{ manifest: eventsManifest, load: () => import('./system-events/index.ts') },`, at its
//    place in the application's bundle order (bundle-list.test.ts names a line out of place).
//    The order of activation comes from the manifests, and among plug-ins without a dependency
//    path between them from the list's order. Only plug-ins that exist join the list.
// 3. Each kind of contribution has an owner (actions: the command registry; overlays: the UI
//    registry; the four catalogs: the kernel), which registers its point in activate():
//    `registry.registerContributionPoint({key, timing, normalize, apply})`
//    (contribution-point.ts). From then on the kernel hands it every manifest's entries under
//    that key, those of plug-ins activated before it included. A manifest may contribute to a
//    point whose owner does not exist yet; the entries wait for it. The actions, tools and
//    overlays points are written already (system-command-registry/actions-point.ts,
//    system-toolbar-registry/tools-point.ts, system-ui-registry/overlays-point.ts) for their
//    owners to register.
// 4. Events: the publisher declares each topic in its api.ts; subscribers import the topic
//    from there, and the bus holds publish and subscribe to the topic's payload type.
import { isLazy, parseActivationTrigger } from './activation-triggers.ts';
import {
  CURSOR_POLICIES_CATALOG,
  CursorPoliciesCatalog,
  KERNEL_CATALOG_IDS,
  LAYOUT_DEFAULTS_CATALOG,
  LayoutDefaultsCatalog,
  SERIALIZER_CATALOG,
  SerializerCatalog,
  SHORTCUTS_CATALOG,
  ShortcutsCatalog,
} from './catalogs.ts';
import { ContributionTable, type ContributionPoint, type PluginStage } from './contribution-point.ts';
import { sortByDependencies } from './dependency-sort.ts';
import { KERNEL_I18N, KERNEL_SYSTEM_COMMANDS, KERNEL_SYSTEM_COORDINATOR } from './kernel-services.ts';
import { chunkAddress, importModule, serverAnswer } from './module-import.ts';
import type {
  KernelConfig,
  Plugin,
  PluginBundle,
  PluginClass,
  PluginManifest,
  PluginModule,
  ServiceRegistry,
} from './manifest.ts';
import type { ServiceToken } from './service-token.ts';

// Each activation leaves a user-timing entry ("activate <name>") for the start-up profile;
// recording one costs about a microsecond.
function markActivation(name: string, began: number): void {
  performance.measure(`activate ${name}`, { start: began, end: performance.now() });
}

export type KernelConsole = Pick<Console, 'log' | 'warn' | 'error'>;

export interface KernelOptions {
  // Where the kernel's own "[kernel] ..." lines go; the page console unless a test passes one.
  console?: KernelConsole;
}

type KernelPhase = 'constructed' | 'starting' | 'started' | 'failed' | 'shut-down';

export class PluginKernel implements ServiceRegistry {
  private readonly sorted: PluginBundle[];
  private readonly bundles = new Map<string, PluginBundle>();
  private readonly instances = new Map<string, Plugin>();
  private readonly factories = new Map<string, () => unknown>();
  private readonly services = new Map<string, unknown>();
  private readonly lazy = new Map<string, PluginBundle>();
  // Lazy plug-ins whose listed contributions have been handed over.
  private readonly listed = new Set<string>();
  private readonly activating = new Map<string, Promise<void>>();
  private readonly contributions: ContributionTable;
  private readonly translated = new Set<string>();
  private queuedCommandActivators: Array<{ command: string; plugin: string }> = [];
  private localeUnsubscribe: (() => void) | null = null;
  private phase: KernelPhase = 'constructed';
  private readonly out: KernelConsole;

  constructor(
    bundleList: readonly PluginBundle[],
    private readonly config: KernelConfig = {},
    options: KernelOptions = {},
  ) {
    this.out = options.console ?? console;
    const log = (message: string, error: unknown) => this.out.error(message, error);
    const byManifest = new Map(bundleList.map((bundle) => [bundle.manifest, bundle]));
    this.sorted = sortByDependencies(
      bundleList.map((bundle) => bundle.manifest),
      KERNEL_CATALOG_IDS,
    ).map((manifest) => byManifest.get(manifest) as PluginBundle);
    for (const bundle of this.sorted) this.bundles.set(bundle.manifest.name, bundle);
    this.contributions = new ContributionTable(
      this.sorted.map((bundle) => bundle.manifest),
      (name) => this.stageOf(name),
    );

    // The kernel's own catalogs, each fed by its own point; the declared ones (layout
    // defaults, shortcuts, cursor policies) collect every manifest here and may refuse one.
    const serializers = new SerializerCatalog(log);
    this.provide(SERIALIZER_CATALOG, () => serializers);
    this.contributions.register(serializers.point(), true);
    const layoutDefaults = new LayoutDefaultsCatalog(log);
    this.contributions.register(layoutDefaults.point(), true);
    this.provide(LAYOUT_DEFAULTS_CATALOG, () => layoutDefaults);
    const shortcuts = new ShortcutsCatalog(log);
    this.contributions.register(shortcuts.point(), true);
    this.provide(SHORTCUTS_CATALOG, () => shortcuts);
    const cursorPolicies = new CursorPoliciesCatalog(log);
    this.contributions.register(cursorPolicies.point(), true);
    this.provide(CURSOR_POLICIES_CATALOG, () => cursorPolicies);
  }

  // The plug-in names in activation order (lazy ones included).
  get activationOrder(): string[] {
    return this.sorted.map((bundle) => bundle.manifest.name);
  }

  getConfig(): KernelConfig {
    return this.config;
  }

  provide<T>(token: ServiceToken<T>, factory: () => T): void {
    if (this.factories.has(token.id)) this.out.warn(`[kernel] Service provider for ${token.id} is being overridden`);
    this.factories.set(token.id, factory);
  }

  consume<T>(token: ServiceToken<T>): T {
    if (this.services.has(token.id)) return this.services.get(token.id) as T;
    const factory = this.factories.get(token.id);
    if (!factory) throw new Error(`[kernel] service not found or no provider for: ${token.id}`);
    const service = factory();
    this.services.set(token.id, service);
    return service as T;
  }

  tryConsume<T>(token: ServiceToken<T>): T | null {
    if (!this.services.has(token.id) && !this.factories.has(token.id)) return null;
    return this.consume(token);
  }

  unprovide(token: ServiceToken<unknown>): void {
    this.factories.delete(token.id);
    this.services.delete(token.id);
  }

  registerContributionPoint<Entry>(point: ContributionPoint<Entry>): () => void {
    return this.contributions.register(point as ContributionPoint);
  }

  isActivated(name: string): boolean {
    return this.instances.has(name);
  }

  async start(): Promise<void> {
    if (this.phase !== 'constructed') throw new Error('[kernel] start() runs once per kernel');
    this.phase = 'starting';
    const started: string[] = [];
    try {
      // The code of every plug-in activated now is fetched at once; activation itself still
      // goes one plug-in after another, and a failed load surfaces in its turn.
      const loading = new Map<string, Promise<PluginClass>>();
      for (const bundle of this.sorted) {
        if (isLazy(bundle.manifest.activationTriggers)) continue;
        const plugin = this.loadPluginClass(bundle);
        plugin.catch(() => undefined);
        loading.set(bundle.manifest.name, plugin);
      }
      for (const bundle of this.sorted) {
        const { manifest } = bundle;
        const plugin = loading.get(manifest.name);
        if (!plugin) {
          this.lazy.set(manifest.name, bundle);
          continue;
        }
        const Plugin = await plugin;
        const began = performance.now();
        const instance = new Plugin({ manifest, registry: this });
        this.registerTranslations(manifest);
        await instance.activate();
        markActivation(manifest.name, began);
        this.instances.set(manifest.name, instance);
        this.contributions.applyActivated(manifest.name);
        started.push(manifest.name);
      }
      for (const { manifest } of this.sorted) this.consumeEagerServices(manifest);
      // What a lazy plug-in offers (its commands, its tools) is listed before its code runs.
      for (const { manifest } of this.lazy.values()) {
        this.registerTranslations(manifest);
        this.listed.add(manifest.name);
      }
      this.contributions.applyListedByPoint(this.lazy.keys());
      this.installActivationHooks();
      this.subscribeToLocaleChanges();
      this.refreshLocalizedMetadata();
      this.phase = 'started';
      const coordinator = this.tryConsume(KERNEL_SYSTEM_COORDINATOR);
      if (coordinator) {
        coordinator.reachBarrier('CORE_READY');
        // The plan runs on; start() does not wait for it.
        void Promise.resolve(coordinator.runPlan()).catch((error) =>
          this.out.error('[kernel] start-up plan failed:', error),
        );
      }
      this.out.log('[kernel] all plugins activated successfully.');
    } catch (error) {
      await this.rollBack(started, error);
      throw error;
    }
  }

  activatePlugin(name: string): Promise<void> {
    if (this.instances.has(name)) return Promise.resolve();
    const bundle = this.bundles.get(name);
    if (!bundle) return Promise.reject(new Error(`[kernel] activatePlugin: bundle not found for "${name}"`));
    const running = this.activating.get(name);
    if (running) return running;
    const activation = this.activateLazily(bundle).finally(() => this.activating.delete(name));
    this.activating.set(name, activation);
    return activation;
  }

  async shutdown(): Promise<void> {
    this.phase = 'shut-down';
    this.localeUnsubscribe?.();
    this.localeUnsubscribe = null;
    this.translated.clear();
    const failures: Array<[string, unknown]> = [];
    for (const { manifest } of [...this.sorted].reverse()) {
      const instance = this.instances.get(manifest.name);
      if (!instance) continue;
      try {
        await instance.deactivate();
      } catch (error) {
        failures.push([manifest.name, error]);
      }
      this.instances.delete(manifest.name);
    }
    this.services.clear();
    this.factories.clear();
    this.contributions.dropPluginPoints();
    if (failures.length > 0) this.out.warn('[kernel] shutdown completed with errors:', failures);
  }

  private stageOf(name: string): PluginStage {
    if (this.instances.has(name)) return 'active';
    return this.listed.has(name) ? 'listed' : 'declared';
  }

  private async loadPluginClass(bundle: PluginBundle): Promise<PluginClass> {
    let module: PluginModule;
    try {
      module = await bundle.load();
    } catch (error) {
      module = await this.loadPluginCodeAgain(bundle, error);
    }
    const Plugin = module?.default;
    if (typeof Plugin !== 'function') {
      throw new Error(`[kernel] plugin "${bundle.manifest.name}" missing default export class`);
    }
    return Plugin;
  }

  // A plug-in's code that failed to load: said on the page's log with its address and the
  // server's answer, then fetched again under a fresh address (the module map keeps the first
  // address failed for the page's life). Without a known address the loader is asked once more.
  private async loadPluginCodeAgain(bundle: PluginBundle, error: unknown): Promise<PluginModule> {
    const name = bundle.manifest.name;
    const reason = error instanceof Error ? error.message : String(error);
    const log = (text: string) => this.out.error(text);
    const address = chunkAddress(name.replace(/^@[^/]+\//, ''));
    if (!address) {
      log(`[kernel] the code of plugin "${name}" failed to load (${reason}); trying again.`);
      try {
        return await bundle.load();
      } catch (again) {
        log(
          `[kernel] the code of plugin "${name}" failed to load again (${again instanceof Error ? again.message : String(again)}).`,
        );
        throw again;
      }
    }
    log(
      `[kernel] the code of plugin "${name}" failed to load from ${address} (${reason}); the server answers ${await serverAnswer(address)}.`,
    );
    return importModule<PluginModule>(address, log, { alreadyFailed: true });
  }

  private async activateLazily(bundle: PluginBundle): Promise<void> {
    const { manifest } = bundle;
    const Plugin = await this.loadPluginClass(bundle);
    // The page may have begun to unload while the code loaded: the services the plug-in needs
    // are gone, and nothing will use it.
    if (this.phase === 'shut-down') return;
    const began = performance.now();
    const instance = new Plugin({ manifest, registry: this });
    this.registerTranslations(manifest);
    await instance.activate();
    markActivation(manifest.name, began);
    this.instances.set(manifest.name, instance);
    this.consumeEagerServices(manifest);
    this.contributions.applyActivated(manifest.name);
    this.lazy.delete(manifest.name);
    this.listed.delete(manifest.name);
    this.out.log(`[kernel] lazily activated plugin: ${manifest.name}`);
    this.bindQueuedCommandActivators();
  }

  private async rollBack(started: string[], error: unknown): Promise<void> {
    this.phase = 'failed';
    this.out.error(
      '[kernel] activation failed:',
      error instanceof Error ? `${error.message}\n${error.stack ?? ''}` : error,
    );
    for (const name of [...started].reverse()) {
      try {
        await this.instances.get(name)?.deactivate();
      } catch (failure) {
        this.out.warn(`[kernel] deactivation of ${name} failed during rollback:`, failure);
      }
      this.instances.delete(name);
    }
    this.services.clear();
    this.factories.clear();
    this.lazy.clear();
    this.listed.clear();
    this.contributions.dropPluginPoints();
    this.queuedCommandActivators = [];
    this.localeUnsubscribe?.();
    this.localeUnsubscribe = null;
  }

  private consumeEagerServices(manifest: PluginManifest): void {
    for (const [id, provided] of Object.entries(manifest.provides ?? {})) {
      if (provided?.eager === true) this.consume({ id });
    }
  }

  private registerTranslations(manifest: PluginManifest): void {
    if (!manifest.i18n || this.translated.has(manifest.name)) return;
    const i18n = this.tryConsume(KERNEL_I18N);
    if (!i18n) return;
    i18n.registerNamespace(manifest.name, manifest.i18n);
    this.translated.add(manifest.name);
  }

  private installActivationHooks(): void {
    for (const [name, bundle] of this.lazy) {
      for (const trigger of (bundle.manifest.activationTriggers ?? []).map(parseActivationTrigger)) {
        if (trigger.type === 'onCommand') {
          const commands = this.tryConsume(KERNEL_SYSTEM_COMMANDS);
          if (commands) commands.registerLazyActivator(trigger.id, () => this.activatePlugin(name));
          else this.queuedCommandActivators.push({ command: trigger.id, plugin: name });
          continue;
        }
        const coordinator = this.tryConsume(KERNEL_SYSTEM_COORDINATOR);
        if (!coordinator) continue; // without a coordinator, barriers never fire
        const barrier = trigger.type === 'onBarrier' ? trigger.name : 'APP_READY';
        const failure =
          trigger.type === 'onBarrier'
            ? `[activation-hooks] plugin "${name}" failed to activate on barrier "${barrier}":`
            : `[activation-hooks] plugin "${name}" failed to activate on startup finished:`;
        void coordinator
          .awaitBarrier(barrier)
          .then(() => (this.phase === 'started' ? this.activatePlugin(name) : undefined))
          .catch((error) => this.out.error(failure, error));
      }
    }
    this.bindQueuedCommandActivators();
  }

  private bindQueuedCommandActivators(): void {
    const commands = this.tryConsume(KERNEL_SYSTEM_COMMANDS);
    if (!commands) return;
    const queued = this.queuedCommandActivators;
    this.queuedCommandActivators = [];
    for (const { command, plugin } of queued) {
      commands.registerLazyActivator(command, () => this.activatePlugin(plugin));
      this.out.log(`[kernel] bound queued onCommand activator for ${command} (${plugin})`);
    }
  }

  private subscribeToLocaleChanges(): void {
    this.localeUnsubscribe?.();
    this.localeUnsubscribe = null;
    const i18n = this.tryConsume(KERNEL_I18N);
    if (!i18n) return;
    this.localeUnsubscribe = i18n.subscribe(() => {
      try {
        this.refreshLocalizedMetadata();
      } catch (error) {
        this.out.error('[kernel] refreshing localized metadata failed:', error);
      }
    });
  }

  // The listed contributions carry translated texts: hand them over again in the current
  // locale.
  private refreshLocalizedMetadata(): void {
    this.contributions.refreshListed(this.activationOrder);
  }
}
