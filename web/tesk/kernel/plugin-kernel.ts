// The plug-in kernel: validates and orders the bundle list, activates the plug-ins one after
// another, keeps the service registry every plug-in and element receives, activates lazy
// plug-ins when their trigger fires, and deactivates everything in reverse order on shutdown.
// It does not load modules (the bundle list does), render anything (the root element
// `tesk-app` does), or know any knitting. Page thread only; activation is strictly sequential.
//
// HOW A PLUG-IN JOINS
// 1. A folder web/tesk/<name without the scope>/, e.g. web/tesk/system-events/ for
//    "@pv/system-events", holding:
//    - manifest.ts: `export const manifest: PluginManifest = {name, version: '1.0.0', layer,
//      provides, requires: {services}, contributes?, activationTriggers?, i18n?}`. Require
//      only services of plug-ins on the same or a lower layer (1-5); mark a service you can do
//      without `optional: true`. `eager: true` on a provided service creates it right after
//      start-up; lazy plug-ins (non-empty activationTriggers) may not have eager services.
//    - api.ts: the service token(s) and the types others may import, nothing else:
//      `export const EVENTS = serviceToken<EventBus>('EVENTS@1');`. Other plug-ins import
//      only this file of yours. For a service the kernel itself calls (kernel-services.ts),
//      export the kernel's token object, typed with your full interface.
//    - index.ts: `export { manifest } from './manifest.ts';` and
//      `export default class ... implements Plugin` with constructor({manifest, registry}),
//      activate() (take your logger from LOGGER@1 under your manifest name, `provide` your
//      services) and deactivate() (`unprovide` them). Either may be async.
//    - small modules with their *.test.ts beside them.
// 2. One line in web/tesk/bundle-list.ts: `() => import('./<folder>/index.ts'),`. The order of
//    activation comes from the manifests and the application's bundle order, not from where
//    the line goes. Only plug-ins that exist join the list.
import { isLazy, parseActivationTrigger } from './activation-triggers.ts';
import {
  CURSOR_POLICIES_CATALOG,
  CursorPoliciesCatalog,
  LAYOUT_DEFAULTS_CATALOG,
  LayoutDefaultsCatalog,
  SERIALIZER_CATALOG,
  SerializerCatalog,
  SHORTCUTS_CATALOG,
  ShortcutsCatalog,
} from './catalogs.ts';
import {
  normalizeContributions,
  normalizeCursorPolicies,
  normalizePanes,
  normalizeShortcuts,
  type NormalizedContributions,
} from './contributions.ts';
import { sortByDependencies } from './dependency-sort.ts';
import {
  KERNEL_I18N,
  KERNEL_SYSTEM_COMMANDS,
  KERNEL_SYSTEM_COORDINATOR,
  KERNEL_TOOLBAR_REGISTRY,
  KERNEL_UI_REGISTRY,
  type KernelI18n,
} from './kernel-services.ts';
import type { KernelConfig, Plugin, PluginBundle, PluginManifest, ServiceRegistry } from './manifest.ts';
import type { ServiceToken } from './service-token.ts';

export type KernelConsole = Pick<Console, 'log' | 'warn' | 'error'>;

export interface KernelOptions {
  // Where the kernel's own "[kernel] ..." lines go; the page console unless a test passes one.
  console?: KernelConsole;
}

interface ApplyFlags {
  overlays?: boolean;
  actions?: boolean;
  tools?: boolean;
  serializers?: boolean;
}

const ALL_CONTRIBUTIONS: ApplyFlags = { overlays: true, actions: true, tools: true, serializers: true };

type KernelPhase = 'constructed' | 'starting' | 'started' | 'failed' | 'shut-down';

export class PluginKernel implements ServiceRegistry {
  private readonly sorted: PluginBundle[];
  private readonly bundles = new Map<string, PluginBundle>();
  private readonly instances = new Map<string, Plugin>();
  private readonly factories = new Map<string, () => unknown>();
  private readonly services = new Map<string, unknown>();
  private readonly lazy = new Map<string, PluginBundle>();
  private readonly activating = new Map<string, Promise<void>>();
  private readonly contributions = new Map<string, NormalizedContributions>();
  private readonly translated = new Set<string>();
  private queuedCommandActivators: Array<{ command: string; plugin: string }> = [];
  private localeUnsubscribe: (() => void) | null = null;
  private phase: KernelPhase = 'constructed';
  private readonly out: KernelConsole;
  private readonly serializerCatalog: SerializerCatalog;

  constructor(
    bundleList: readonly PluginBundle[],
    private readonly config: KernelConfig = {},
    options: KernelOptions = {},
  ) {
    this.out = options.console ?? console;
    const log = (message: string, error: unknown) => this.out.error(message, error);
    const byName = new Map(bundleList.map((bundle) => [bundle.manifest, bundle]));
    this.sorted = sortByDependencies(bundleList.map((bundle) => bundle.manifest)).map(
      (manifest) => byName.get(manifest) as PluginBundle,
    );
    for (const bundle of this.sorted) this.bundles.set(bundle.manifest.name, bundle);

    this.serializerCatalog = new SerializerCatalog(log);
    this.provide(SERIALIZER_CATALOG, () => this.serializerCatalog);
    const layoutDefaults = new LayoutDefaultsCatalog(log);
    for (const { manifest } of this.sorted) layoutDefaults.add(manifest.name, normalizePanes(manifest.contributes));
    this.provide(LAYOUT_DEFAULTS_CATALOG, () => layoutDefaults);
    const shortcuts = new ShortcutsCatalog(log);
    for (const { manifest } of this.sorted) shortcuts.add(manifest.name, normalizeShortcuts(manifest.contributes));
    this.provide(SHORTCUTS_CATALOG, () => shortcuts);
    const cursorPolicies = new CursorPoliciesCatalog(log);
    for (const { manifest } of this.sorted)
      cursorPolicies.add(manifest.name, normalizeCursorPolicies(manifest.contributes));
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

  isActivated(name: string): boolean {
    return this.instances.has(name);
  }

  async start(): Promise<void> {
    if (this.phase !== 'constructed') throw new Error('[kernel] start() runs once per kernel');
    this.phase = 'starting';
    const started: string[] = [];
    try {
      for (const { manifest } of this.sorted) {
        this.contributions.set(manifest.name, normalizeContributions(manifest.contributes));
      }
      for (const bundle of this.sorted) {
        const { manifest } = bundle;
        if (typeof bundle.module?.default !== 'function') {
          throw new Error(`[kernel] plugin "${manifest.name}" missing default export class`);
        }
        if (isLazy(manifest.activationTriggers)) {
          this.lazy.set(manifest.name, bundle);
          continue;
        }
        const instance = new bundle.module.default({ manifest, registry: this });
        this.registerTranslations(manifest);
        await instance.activate();
        this.instances.set(manifest.name, instance);
        this.applyContributions(manifest.name, ALL_CONTRIBUTIONS);
        started.push(manifest.name);
      }
      for (const { manifest } of this.sorted) this.consumeEagerServices(manifest);
      for (const { manifest } of this.lazy.values()) {
        this.registerTranslations(manifest);
        this.applyContributions(manifest.name, { tools: true });
      }
      for (const name of this.lazy.keys()) this.applyContributions(name, { actions: true });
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
    if (failures.length > 0) this.out.warn('[kernel] shutdown completed with errors:', failures);
  }

  private async activateLazily(bundle: PluginBundle): Promise<void> {
    const { manifest } = bundle;
    const Plugin = bundle.module?.default;
    if (typeof Plugin !== 'function')
      throw new Error(`[kernel] plugin "${manifest.name}" missing default export class`);
    if (!this.contributions.has(manifest.name)) {
      this.contributions.set(manifest.name, normalizeContributions(manifest.contributes));
    }
    const instance = new Plugin({ manifest, registry: this });
    this.registerTranslations(manifest);
    await instance.activate();
    this.instances.set(manifest.name, instance);
    this.consumeEagerServices(manifest);
    this.applyContributions(manifest.name, ALL_CONTRIBUTIONS);
    this.lazy.delete(manifest.name);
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
    for (const name of this.lazy.keys()) {
      const bundle = this.lazy.get(name) as PluginBundle;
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

  private refreshLocalizedMetadata(): void {
    for (const { manifest } of this.sorted) this.applyContributions(manifest.name, { tools: true, actions: true });
  }

  private applyContributions(name: string, flags: ApplyFlags): void {
    const contributions = this.contributions.get(name);
    if (!contributions) throw new Error(`[kernel] missing prevalidated contributions for ${name}`);
    const i18n = this.tryConsume(KERNEL_I18N);
    if (flags.overlays && contributions.overlays.length > 0) {
      const ui = this.tryConsume(KERNEL_UI_REGISTRY);
      for (const overlay of contributions.overlays) ui?.registerOverlay(overlay);
    }
    if (flags.tools && contributions.tools.length > 0) {
      const toolbar = this.tryConsume(KERNEL_TOOLBAR_REGISTRY);
      for (const tool of contributions.tools) {
        const source = `tool:${tool.id}`;
        toolbar?.registerTool({
          ...tool,
          label: resolveText(
            i18n,
            source,
            'label',
            tool.label,
            tool.labelKey ?? `tool.${tool.id}.label`,
            true,
          ) as string,
          tooltip: resolveText(
            i18n,
            source,
            'tooltip',
            tool.tooltip,
            tool.tooltipKey ?? `tool.${tool.id}.tooltip`,
            false,
          ),
          commandId: tool.commandId ?? `tool.switch.${tool.id}`,
          type: 'tool',
        });
      }
    }
    if (flags.actions && contributions.actions.length > 0) {
      const commands = this.tryConsume(KERNEL_SYSTEM_COMMANDS);
      if (commands) {
        commands.registerMany(
          contributions.actions.map((action) => {
            const source = `action:${action.id}`;
            const titleKey = action.titleKey ?? `cmd.${action.id}.title`;
            const categoryKey = action.categoryKey ?? `cmd.${action.id}.category`;
            const tooltipKey = action.tooltipKey ?? `cmd.${action.id}.tooltip`;
            return {
              ...action,
              titleKey,
              categoryKey,
              tooltipKey,
              title: resolveText(i18n, source, 'title', action.title, titleKey, false),
              category: resolveText(i18n, source, 'category', action.category, categoryKey, false),
              tooltip: resolveText(i18n, source, 'tooltip', action.tooltip, tooltipKey, false),
            };
          }),
        );
      }
    }
    if (flags.serializers && contributions.serializers.length > 0) {
      this.serializerCatalog.setForPlugin(name, contributions.serializers);
    }
  }
}

// A manifest text: its translation (current locale, then English) when the key is known,
// else the literal.
export function resolveText(
  i18n: KernelI18n | null,
  source: string,
  field: string,
  literal: string | undefined,
  key: string | undefined,
  required: boolean,
): string | undefined {
  let text = literal;
  if (key) {
    if (!i18n) throw new Error(`[kernel] i18n key "${key}" provided for ${source}.${field}, but I18N@1 is unavailable`);
    if (i18n.hasKey(key) || i18n.hasKey(key, 'en')) text = i18n.t(key);
  }
  if (required && !text) throw new Error(`[kernel] missing ${field} for ${source}: declare literal text or i18n key`);
  return text;
}
