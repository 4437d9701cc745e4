// What a plug-in declares about itself, and what the kernel hands it.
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

export interface PluginModule {
  default?: PluginClass;
}

export interface PluginBundle {
  manifest: PluginManifest;
  module: PluginModule;
}

export interface KernelConfig {
  locales?: string[];
  viewportElementTag?: string;
}
