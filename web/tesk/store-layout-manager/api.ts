// LAYOUT_STORE@1: where the floating panes are (shown or not, position, size, collapsed,
// stacking, anchoring to the viewport's edges). The store turns its state into pane
// contributions of the UI registry and is a document section, so every document carries it.
import type { PaneAnchors } from '../kernel/catalog-entries.ts';
import { serviceToken } from '../kernel/service-token.ts';
import type { StateListener } from '../kernel/state-store.ts';
import type { Coordinator } from '../system-coordinator/api.ts';

export type { PaneAnchors };

export interface LayoutPane {
  key: string;
  tag: string;
  visible: boolean;
  x: number;
  y: number;
  width?: number;
  height?: number;
  collapsed: boolean;
  z: number;
  anchors?: PaneAnchors;
  // Attribute texts for the pane wrapper (header, width, height, show-close-button, ...).
  attrs?: Record<string, string>;
}

export interface LayoutState {
  meta: { version: 1 };
  panes: LayoutPane[];
  overlays: unknown[];
  policy: { clampToViewport: boolean };
}

export interface LayoutStore {
  getState(): LayoutState;
  subscribe(listener: StateListener<LayoutState>): () => void;
  replaceState(state: LayoutState): void;
  togglePane(key: string, visible?: boolean): void;
  movePane(key: string, x: number, y: number): void;
  setPaneCollapsed(key: string, collapsed: boolean): void;
  setPaneSize(key: string, width: number | undefined, height: number | undefined): void;
  setPaneHeader(key: string, text: string): void;
  focusPane(key: string): void;
  reflowAllPanesToViewport(margin?: number): void;
  startAutoClamp(coordinator: Coordinator): void;
  stopAutoClamp(): void;
  seedDefaultsForNewSession(coordinator: Coordinator): Promise<void>;
  stringify(): string;
  parse(text: string): LayoutState;
}

export const LAYOUT_STORE = serviceToken<LayoutStore>('LAYOUT_STORE@1');

// The document section's name (the plug-in's own) and its place among the sections.
export const LAYOUT_SECTION = '@pv/store-layout-manager';
export const LAYOUT_SECTION_PRIORITY = 20;
export const LAYOUT_SECTION_VERSION = '1.0.0';
