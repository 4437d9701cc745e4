// The toolbar catalog. Tools, panel toggles and actions are kept alike, each kind in its own
// table: an item names its category, waits in arrival order while that category is missing,
// and an item equal to the stored one is ignored so a locale refresh announces nothing.
import type { PluginLogger } from '../system-logger/api.ts';
import type { ToolbarCategory, ToolbarEvent, ToolbarItem, ToolbarRegistry } from './api.ts';

interface Kind {
  // As the log lines name it.
  noun: string;
  added: (item: ToolbarItem) => ToolbarEvent;
  removed: (id: string) => ToolbarEvent;
}

const TOOL: Kind = {
  noun: 'tool',
  added: (tool) => ({ type: 'tool-added', tool }),
  removed: (toolId) => ({ type: 'tool-removed', toolId }),
};
const PANEL_TOGGLE: Kind = {
  noun: 'panel toggle',
  added: (panel) => ({ type: 'panel-toggle-added', panel }),
  removed: (panelId) => ({ type: 'panel-toggle-removed', panelId }),
};
const ACTION: Kind = {
  noun: 'action',
  added: (action) => ({ type: 'action-added', action }),
  removed: (actionId) => ({ type: 'action-removed', actionId }),
};
const KINDS = [TOOL, PANEL_TOGGLE, ACTION] as const;

const categoryOf = (item: ToolbarItem) => String(item.category);
const orderOf = (entry: { order?: number }) => entry.order ?? 0;
const byOrder = <T extends { order?: number }>(list: T[]) => list.sort((a, b) => orderOf(a) - orderOf(b));

function sameItem(a: ToolbarItem, b: ToolbarItem): boolean {
  return (
    a.id === b.id &&
    a.type === b.type &&
    a.commandId === b.commandId &&
    a.label === b.label &&
    a.icon === b.icon &&
    categoryOf(a) === categoryOf(b) &&
    orderOf(a) === orderOf(b) &&
    (a.tooltip ?? '') === (b.tooltip ?? '') &&
    (a.group ?? '') === (b.group ?? '')
  );
}

export class ToolbarRegistryImpl implements ToolbarRegistry {
  private readonly categories = new Map<string, ToolbarCategory>();
  private readonly items = new Map<Kind, Map<string, ToolbarItem>>(KINDS.map((kind) => [kind, new Map()]));
  // Per kind, category id -> items waiting for it, in arrival order.
  private readonly waiting = new Map<Kind, Map<string, ToolbarItem[]>>(KINDS.map((kind) => [kind, new Map()]));
  private readonly itemCategory = new Map<string, string>();
  private readonly openPanels = new Set<string>();
  private selectedTool: string | null = null;
  private selectedCategory: string | null = null;
  private readonly listeners = new Set<(event: ToolbarEvent) => void>();

  constructor(private readonly logger: Pick<PluginLogger, 'log' | 'warn' | 'error'>) {}

  registerCategory(category: ToolbarCategory): void {
    this.categories.set(category.id, category);
    this.logger.log(`Registered category: ${category.id}`);
    this.emit({ type: 'category-added', category });
    for (const kind of KINDS) {
      const queue = this.waiting.get(kind)!;
      const items = queue.get(category.id) ?? [];
      queue.delete(category.id);
      for (const item of items) this.register(kind, item);
    }
  }

  unregisterCategory(id: string): void {
    this.categories.delete(id);
    this.openPanels.delete(id);
    this.emit({ type: 'category-removed', categoryId: id });
  }

  getCategories(): ToolbarCategory[] {
    return byOrder([...this.categories.values()]);
  }

  getCategory(id: string): ToolbarCategory | undefined {
    return this.categories.get(id);
  }

  registerTool(tool: ToolbarItem): void {
    this.register(TOOL, tool);
  }

  unregisterTool(id: string): void {
    this.unregister(TOOL, id);
  }

  getToolsForCategory(categoryId: string): ToolbarItem[] {
    return this.inCategory(TOOL, categoryId);
  }

  registerPanelToggle(panel: ToolbarItem): void {
    this.register(PANEL_TOGGLE, panel);
  }

  unregisterPanelToggle(id: string): void {
    this.unregister(PANEL_TOGGLE, id);
  }

  getPanelTogglesForCategory(categoryId: string): ToolbarItem[] {
    return this.inCategory(PANEL_TOGGLE, categoryId);
  }

  registerAction(action: ToolbarItem): void {
    this.register(ACTION, action);
  }

  unregisterAction(id: string): void {
    this.unregister(ACTION, id);
  }

  getActionsForCategory(categoryId: string): ToolbarItem[] {
    return this.inCategory(ACTION, categoryId);
  }

  getAllItemsForCategory(categoryId: string): ToolbarItem[] {
    return byOrder(KINDS.flatMap((kind) => this.inCategory(kind, categoryId)));
  }

  getCategoryForItem(itemId: string): string | undefined {
    return this.itemCategory.get(itemId);
  }

  setSelectedTool(id: string): void {
    this.selectedTool = id;
    this.emit({ type: 'tool-selected', toolId: id });
    const category = this.itemCategory.get(id);
    if (category !== undefined && category !== this.selectedCategory) {
      this.selectedCategory = category;
      this.emit({ type: 'category-selected', categoryId: category });
    }
  }

  getSelectedTool(): string | null {
    return this.selectedTool;
  }

  setSelectedCategory(id: string | null): void {
    if (id !== null && this.categories.get(id)?.type === 'panel') {
      this.logger.warn(`Cannot select panel category ${id}, use togglePanelCategory instead`);
      return;
    }
    this.selectedCategory = id;
    this.emit({ type: 'category-selected', categoryId: id });
  }

  getSelectedCategory(): string | null {
    return this.selectedCategory;
  }

  togglePanelCategory(id: string): void {
    const category = this.categories.get(id);
    if (!category) return this.logger.warn(`Cannot toggle non-existent category: ${id}`);
    if (category.type !== 'panel') return this.logger.warn(`Cannot toggle non-panel category: ${id}`);
    const isOpen = !this.openPanels.delete(id);
    if (isOpen) this.openPanels.add(id);
    this.emit({ type: 'panel-category-toggled', categoryId: id, isOpen });
  }

  isPanelCategoryOpen(id: string): boolean {
    return this.openPanels.has(id);
  }

  subscribe(listener: (event: ToolbarEvent) => void): () => void {
    const entry = (event: ToolbarEvent) => listener(event);
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  ping(): void {
    if (this.selectedCategory !== null) this.emit({ type: 'category-selected', categoryId: this.selectedCategory });
    else if (this.selectedTool !== null) this.emit({ type: 'tool-selected', toolId: this.selectedTool });
    else this.emit({ type: 'category-selected', categoryId: null });
  }

  private register(kind: Kind, item: ToolbarItem): void {
    const category = categoryOf(item);
    if (!this.categories.has(category)) {
      const queue = this.waiting.get(kind)!;
      const list = queue.get(category) ?? [];
      const at = list.findIndex((queued) => queued.id === item.id);
      queue.set(category, at < 0 ? [...list, item] : list.with(at, item));
      this.logger.log(`Queued ${kind.noun} ${item.id} for missing category ${category}`);
      return;
    }
    const table = this.items.get(kind)!;
    const stored = table.get(item.id);
    if (stored && sameItem(stored, item)) return;
    if (stored) this.logger.log(`Updating ${kind.noun}: ${item.id}`);
    table.set(item.id, item);
    this.itemCategory.set(item.id, category);
    this.logger.log(`Registered ${kind.noun}: ${item.id} in category ${category}`);
    this.emit(kind.added(item));
  }

  private unregister(kind: Kind, id: string): void {
    for (const [category, list] of this.waiting.get(kind)!) {
      this.waiting.get(kind)!.set(
        category,
        list.filter((item) => item.id !== id),
      );
    }
    if (!this.items.get(kind)!.delete(id)) return;
    this.itemCategory.delete(id);
    this.emit(kind.removed(id));
  }

  private inCategory(kind: Kind, categoryId: string): ToolbarItem[] {
    return byOrder([...this.items.get(kind)!.values()].filter((item) => categoryOf(item) === categoryId));
  }

  private emit(event: ToolbarEvent): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(event);
      } catch (error) {
        this.logger.error('Error in toolbar registry subscriber:', error);
      }
    }
  }
}
