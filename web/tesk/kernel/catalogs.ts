// The four catalogs the kernel owns and provides itself: serializers, layout defaults,
// shortcuts and cursor policies. Each is fed by its own contribution point, which the kernel
// registers like any owner would.
import {
  normalizeCursorPolicies,
  normalizePanes,
  normalizeSerializers,
  normalizeShortcuts,
  type CursorPolicyContribution,
  type PaneDefault,
  type SerializerContribution,
  type ShortcutContribution,
} from './catalog-entries.ts';
import type { ContributionPoint } from './contribution-point.ts';
import { serviceToken } from './service-token.ts';

type Listener = () => void;
type Log = (message: string, error: unknown) => void;

class Listeners {
  private readonly listeners = new Set<Listener>();

  constructor(
    private readonly failureMessage: string,
    private readonly log: Log,
  ) {}

  subscribe(listener: Listener): () => void {
    const entry = () => listener();
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  notify(): void {
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch (error) {
        this.log(this.failureMessage, error);
      }
    }
  }
}

export type Tagged<T> = T & { plugin: string };

export class SerializerCatalog {
  private readonly byPlugin = new Map<string, SerializerContribution[]>();
  private readonly listeners: Listeners;

  constructor(log: Log) {
    this.listeners = new Listeners('[kernel] serializer listener failed:', log);
  }

  list(): Array<{ plugin: string; items: SerializerContribution[] }> {
    return [...this.byPlugin].map(([plugin, items]) => ({ plugin, items: [...items] }));
  }

  listFlat(): Array<Tagged<SerializerContribution>> {
    return [...this.byPlugin].flatMap(([plugin, items]) => items.map((item) => ({ ...item, plugin })));
  }

  getByPlugin(name: string): SerializerContribution[] | undefined {
    const items = this.byPlugin.get(name);
    return items ? [...items] : undefined;
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.subscribe(listener);
  }

  // Replaces one plug-in's list; kept in the order plug-ins first contributed.
  setForPlugin(name: string, items: readonly SerializerContribution[]): void {
    this.byPlugin.set(name, [...items]);
    this.listeners.notify();
  }

  // A plug-in's serializers join when it is activated.
  point(): ContributionPoint<SerializerContribution> {
    return {
      key: 'serializers',
      timing: 'active',
      normalize: normalizeSerializers,
      apply: (plugin, items) => this.setForPlugin(plugin, items),
    };
  }
}

export class LayoutDefaultsCatalog {
  private readonly panes = new Map<string, Tagged<PaneDefault>>();
  private readonly listeners: Listeners;

  constructor(log: Log) {
    this.listeners = new Listeners('[kernel] layout defaults listener failed:', log);
  }

  // Every pane is known from the manifests, before any plug-in runs.
  point(): ContributionPoint<PaneDefault> {
    return {
      key: 'layoutDefaults.panes',
      timing: 'declared',
      normalize: normalizePanes,
      apply: (plugin, panes) => this.add(plugin, panes),
    };
  }

  add(plugin: string, panes: readonly PaneDefault[]): void {
    for (const pane of panes) {
      const earlier = this.panes.get(pane.key);
      if (earlier) {
        throw new Error(
          `[kernel] duplicate layout default for pane key '${pane.key}' from ${plugin}; previous from ${earlier.plugin}`,
        );
      }
      this.panes.set(pane.key, { ...pane, plugin });
    }
  }

  listPanes(): Array<Tagged<PaneDefault>> {
    return [...this.panes.values()];
  }

  getPane(key: string): Tagged<PaneDefault> | undefined {
    return this.panes.get(key);
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.subscribe(listener);
  }
}

export class ShortcutsCatalog {
  private readonly byAction = new Map<string, Array<Tagged<ShortcutContribution>>>();
  private readonly all: Array<Tagged<ShortcutContribution>> = [];
  private readonly listeners: Listeners;

  constructor(log: Log) {
    this.listeners = new Listeners('[kernel] shortcuts catalog listener failed:', log);
  }

  point(): ContributionPoint<ShortcutContribution> {
    return {
      key: 'shortcuts',
      timing: 'declared',
      normalize: normalizeShortcuts,
      apply: (plugin, shortcuts) => this.add(plugin, shortcuts),
    };
  }

  add(plugin: string, shortcuts: readonly ShortcutContribution[]): void {
    for (const shortcut of shortcuts) {
      const entry = { ...shortcut, plugin };
      this.all.push(entry);
      const list = this.byAction.get(shortcut.actionId) ?? [];
      list.push(entry);
      this.byAction.set(shortcut.actionId, list);
    }
  }

  list(): Array<Tagged<ShortcutContribution>> {
    return [...this.all];
  }

  getByAction(actionId: string): Array<Tagged<ShortcutContribution>> {
    return [...(this.byAction.get(actionId) ?? [])];
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.subscribe(listener);
  }
}

export class CursorPoliciesCatalog {
  private readonly byTool = new Map<string, Tagged<CursorPolicyContribution>>();
  private readonly listeners: Listeners;

  constructor(log: Log) {
    this.listeners = new Listeners('[kernel] cursor policies catalog listener failed:', log);
  }

  point(): ContributionPoint<CursorPolicyContribution> {
    return {
      key: 'cursorPolicies',
      timing: 'declared',
      normalize: normalizeCursorPolicies,
      apply: (plugin, policies) => this.add(plugin, policies),
    };
  }

  add(plugin: string, policies: readonly CursorPolicyContribution[]): void {
    for (const policy of policies) {
      const earlier = this.byTool.get(policy.toolId);
      if (earlier) {
        throw new Error(
          `[kernel] duplicate cursor policy for tool '${policy.toolId}' from ${plugin}; previous from ${earlier.plugin}`,
        );
      }
      this.byTool.set(policy.toolId, { ...policy, plugin });
    }
  }

  list(): Array<Tagged<CursorPolicyContribution>> {
    return [...this.byTool.values()];
  }

  getByTool(toolId: string): Tagged<CursorPolicyContribution> | undefined {
    return this.byTool.get(toolId);
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.subscribe(listener);
  }
}

export const SERIALIZER_CATALOG = serviceToken<SerializerCatalog>('SERIALIZER_CATALOG@1');
export const LAYOUT_DEFAULTS_CATALOG = serviceToken<LayoutDefaultsCatalog>('LAYOUT_DEFAULTS_CATALOG@1');
export const SHORTCUTS_CATALOG = serviceToken<ShortcutsCatalog>('SHORTCUTS_CATALOG@1');
export const CURSOR_POLICIES_CATALOG = serviceToken<CursorPoliciesCatalog>('CURSOR_POLICIES_CATALOG@1');

// The services the kernel provides itself; no plug-in may provide them.
export const KERNEL_CATALOG_IDS: readonly string[] = Object.freeze(
  [SERIALIZER_CATALOG, LAYOUT_DEFAULTS_CATALOG, SHORTCUTS_CATALOG, CURSOR_POLICIES_CATALOG].map((token) => token.id),
);
