// TOOLBAR_REGISTRY@1: a catalog of toolbar categories and of the tools, panel toggles and
// actions in them, with the selected tool and category. It owns the 'tools' contribution point
// (tools-point.ts), so manifest tools arrive here.
import { serviceToken } from '../kernel/service-token.ts';

export interface ToolbarCategory {
  id: string;
  // "panel": holds panel toggles and is opened and closed rather than selected.
  type?: string;
  order?: number;
  [field: string]: unknown;
}

export interface ToolbarItem {
  id: string;
  type: string;
  commandId: string;
  label: string;
  icon?: unknown;
  // A category id; an item whose category is not registered yet waits for it.
  category?: unknown;
  order?: number;
  tooltip?: string;
  // Actions only.
  group?: string;
}

export type ToolbarEvent =
  | { type: 'category-added'; category: ToolbarCategory }
  | { type: 'category-removed'; categoryId: string }
  | { type: 'tool-added'; tool: ToolbarItem }
  | { type: 'tool-removed'; toolId: string }
  | { type: 'panel-toggle-added'; panel: ToolbarItem }
  | { type: 'panel-toggle-removed'; panelId: string }
  | { type: 'action-added'; action: ToolbarItem }
  | { type: 'action-removed'; actionId: string }
  | { type: 'tool-selected'; toolId: string | null }
  | { type: 'category-selected'; categoryId: string | null }
  | { type: 'panel-category-toggled'; categoryId: string; isOpen: boolean };

export interface ToolbarRegistry {
  registerCategory(category: ToolbarCategory): void;
  unregisterCategory(id: string): void;
  getCategories(): ToolbarCategory[];
  getCategory(id: string): ToolbarCategory | undefined;
  registerTool(tool: ToolbarItem): void;
  unregisterTool(id: string): void;
  getToolsForCategory(categoryId: string): ToolbarItem[];
  registerPanelToggle(panel: ToolbarItem): void;
  unregisterPanelToggle(id: string): void;
  getPanelTogglesForCategory(categoryId: string): ToolbarItem[];
  registerAction(action: ToolbarItem): void;
  unregisterAction(id: string): void;
  getActionsForCategory(categoryId: string): ToolbarItem[];
  getAllItemsForCategory(categoryId: string): ToolbarItem[];
  getCategoryForItem(itemId: string): string | undefined;
  setSelectedTool(id: string): void;
  getSelectedTool(): string | null;
  setSelectedCategory(id: string | null): void;
  getSelectedCategory(): string | null;
  togglePanelCategory(id: string): void;
  isPanelCategoryOpen(id: string): boolean;
  subscribe(listener: (event: ToolbarEvent) => void): () => void;
  ping(): void;
}

export const TOOLBAR_REGISTRY = serviceToken<ToolbarRegistry>('TOOLBAR_REGISTRY@1');
