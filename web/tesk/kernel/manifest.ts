// What a plug-in declares about itself, and what the kernel hands it.
import type { ContributionPoint } from './contribution-point.ts';
import type { ServiceToken } from './service-token.ts';

export type ActivationTrigger =
  | string
  | { type: 'onBarrier'; name: string }
  | { type: 'onStartupFinished' }
  | { type: 'onCommand'; id: string };

export interface ProvidedService {
  version: string;
  // Instantiate right after start-up activation instead of on first use.
  eager?: boolean;
}

export interface RequiredService {
  version: string;
  // Tolerate a missing provider.
  optional?: boolean;
}

export interface PluginManifest {
  name: string;
  version: string;
  layer: number;
  provides?: Record<string, ProvidedService>;
  requires?: { services?: Record<string, RequiredService> };
  // Lists keyed by contribution point ('actions', 'ui.overlays' is {ui: {overlays}}); read
  // when the point's owner registers it.
  contributes?: Record<string, unknown>;
  // Present and non-empty: the plug-in is activated only when a trigger fires.
  activationTriggers?: ActivationTrigger[];
  // Locale code -> translation key -> text.
  i18n?: Record<string, Record<string, string>>;
}

// The registry as every plug-in and element sees it.
export interface ServiceRegistry {
  provide<T>(token: ServiceToken<T>, factory: () => T): void;
  consume<T>(token: ServiceToken<T>): T;
  tryConsume<T>(token: ServiceToken<T>): T | null;
  unprovide(token: ServiceToken<unknown>): void;
  getConfig(): KernelConfig;
  activatePlugin(name: string): Promise<void>;
  isActivated(name: string): boolean;
  // Called by the plug-in that owns a kind of contribution, usually in its activate(); the
  // entries that manifests hold under the point's key reach it from then on (see
  // contribution-point.ts). Returns the function that withdraws the point.
  registerContributionPoint<Entry>(point: ContributionPoint<Entry>): () => void;
}

export interface PluginContext {
  manifest: PluginManifest;
  registry: ServiceRegistry;
}

export interface Plugin {
  activate(): void | Promise<void>;
  deactivate(): void | Promise<void>;
}

export type PluginClass = new (context: PluginContext) => Plugin;

// What a plug-in's index.ts exports.
export interface PluginModule {
  default?: PluginClass;
}

// One line of the bundle list: the manifest, known from the start, and the loader of the
// plug-in's code, which the kernel calls only when it activates the plug-in.
export interface PluginBundle {
  manifest: PluginManifest;
  load(): Promise<PluginModule>;
}

export interface KernelConfig {
  locales?: string[];
  viewportElementTag?: string;
}
