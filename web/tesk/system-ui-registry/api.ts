// UI_REGISTRY@1: the contributions of each UI point in order, the component instances mounted
// for them, and the stacking order of floating panes. A page without the registry plug-in
// renders nothing in its root element.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export interface UiContribution {
  point: string;
  componentTag: string;
  order?: number;
  componentAttributes?: Record<string, string>;
  wrapperTag?: string;
  wrapperAttributes?: Record<string, string>;
}

export interface PaneRegistration {
  id: string;
  tag: string;
  order?: number;
  header?: string;
  width?: number | string;
  height?: number | string;
  initialX?: number;
  initialY?: number;
  attrs?: Record<string, string>;
}

export interface UiRegistry {
  getContributionsFor(point: string): UiContribution[];
  registerComponentInstance(tag: string, element: Element): void;
  unregisterComponentInstance(tag: string): void;
  register(contribution: UiContribution): void;
  unregister(contribution: UiContribution): void;
  getComponentInstance(tag: string): Element | undefined;
  registerOverlay(overlay: { id: string; tag: string; order?: number }): void;
  unregisterOverlay(id: string): void;
  registerPane(pane: PaneRegistration): void;
  unregisterPane(id: string): void;
  // Moves the pane to the top and returns its new z-index.
  focusPane(tag: string): number;
  setPaneStack(tags: readonly string[]): void;
}

export const FOREGROUND_LAYER = 'foreground-layer';
export const PANE_WRAPPER_TAG = 'ui-component-pane';
// The design system's overlay level; pane i of the stack (from the bottom) sits at 201 + i.
export const PANE_Z_BASE = 201;

export const UI_REGISTRY = serviceToken<UiRegistry>('UI_REGISTRY@1');

// Published when a contribution joins or leaves a point.
export interface UiRegistryChange {
  point: string;
}
export const UI_REGISTRY_ADDED = topic<UiRegistryChange>('ui:registry:added');
export const UI_REGISTRY_REMOVED = topic<UiRegistryChange>('ui:registry:removed');
export const UI_COMPONENT_MOUNTED = topic<{ tag: string }>('ui:component:mounted');
export const UI_COMPONENT_UNMOUNTED = topic<{ tag: string }>('ui:component:unmounted');

// Published by the pane wrapper. Drag positions are relative to the viewport element; a move
// is in the coordinates of the wrapper's positioned ancestor (see paneContainerOrigin).
export interface PaneGeometry {
  tag: string;
  x: number;
  y: number;
  w: number;
  h: number;
}
export const UI_PANE_DRAG_START = topic<PaneGeometry>('ui:pane:drag-start');
export const UI_PANE_DRAGGING = topic<PaneGeometry>('ui:pane:dragging');
export const UI_PANE_DRAG_END = topic<PaneGeometry>('ui:pane:drag-end');
export const UI_PANE_MOVED = topic<{ tag: string; x: number; y: number }>('ui:pane:moved');
export const UI_PANE_COLLAPSED_CHANGED = topic<{ tag: string; collapsed: boolean }>('ui:pane:collapsed-changed');
export const UI_PANE_FOCUSED = topic<{ tag: string }>('ui:pane:focused');

// The page position of the box a pane wrapper's left and top are measured from: its
// positioned ancestor, or the page's origin when the nearest one is the unpositioned body.
export function paneContainerOrigin(wrapper: HTMLElement): { left: number; top: number } {
  const parent = wrapper.offsetParent;
  if (!parent) return { left: 0, top: 0 };
  const view = wrapper.ownerDocument.defaultView;
  if (parent === wrapper.ownerDocument.body && view?.getComputedStyle(parent).position === 'static')
    return { left: 0, top: 0 };
  const rect = parent.getBoundingClientRect();
  return { left: rect.left + parent.clientLeft, top: rect.top + parent.clientTop };
}
