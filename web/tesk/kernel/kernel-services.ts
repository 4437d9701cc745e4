// The services of other plug-ins that the kernel itself calls, as far as it calls them. The
// kernel works without any of them (a page with only some plug-ins still starts); each one
// is used from the moment a plug-in provides it.
//
// The plug-in that provides one of these exports this same token object from its api.ts,
// typed with its full interface (which must include the members below):
//   export const I18N = KERNEL_I18N as ServiceToken<I18nService>;
import { serviceToken } from './service-token.ts';

export interface KernelI18n {
  registerNamespace(namespace: string, tables: Record<string, Record<string, string>>): unknown;
  subscribe(listener: () => void): () => void;
  hasKey(key: string, locale?: string): boolean;
  t(key: string): string;
}

export interface KernelCommandMeta {
  id: string;
  title?: string;
  titleKey: string;
  category?: string;
  categoryKey: string;
  tooltip?: string;
  tooltipKey: string;
  when?: string;
  icon?: string;
}

export interface KernelCommands {
  registerMany(metas: KernelCommandMeta[]): void;
  registerLazyActivator(commandId: string, activator: () => Promise<void>): void;
}

export interface UiContribution {
  point: string;
  componentTag: string;
  order?: number;
  componentAttributes?: Record<string, string>;
  wrapperTag?: string;
  wrapperAttributes?: Record<string, string>;
}

// The kernel registers manifest overlays; the root element `tesk-app` reads the contributions
// and registers the elements it mounts.
export interface KernelUiRegistry {
  registerOverlay(overlay: { id: string; tag: string; order?: number }): void;
  getContributionsFor(point: string): UiContribution[];
  registerComponentInstance(tag: string, element: Element): void;
  unregisterComponentInstance(tag: string): void;
}

export interface KernelToolbarTool {
  id: string;
  commandId: string;
  label: string;
  tooltip?: string;
  type: 'tool';
  [field: string]: unknown;
}

export interface KernelToolbarRegistry {
  registerTool(tool: KernelToolbarTool): void;
}

export interface KernelCoordinator {
  awaitBarrier(name: string): Promise<unknown>;
  reachBarrier(name: string, payload?: unknown): void;
  runPlan(): unknown;
}

export const KERNEL_I18N = serviceToken<KernelI18n>('I18N@1');
export const KERNEL_SYSTEM_COMMANDS = serviceToken<KernelCommands>('SYSTEM_COMMANDS@1');
export const KERNEL_UI_REGISTRY = serviceToken<KernelUiRegistry>('UI_REGISTRY@1');
export const KERNEL_TOOLBAR_REGISTRY = serviceToken<KernelToolbarRegistry>('TOOLBAR_REGISTRY@1');
export const KERNEL_SYSTEM_COORDINATOR = serviceToken<KernelCoordinator>('SYSTEM_COORDINATOR@1');
