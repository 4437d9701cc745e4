// UI_REGISTRY@1: the contributions of each UI point in order, and the component instances
// mounted for them. The registry plug-in itself is not built yet; this file holds what the root
// element uses of it and the topics it publishes. The page starts without a UI registry (the
// root element then renders nothing).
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

export interface UiRegistry {
  getContributionsFor(point: string): UiContribution[];
  registerComponentInstance(tag: string, element: Element): void;
  unregisterComponentInstance(tag: string): void;
}

export const UI_REGISTRY = serviceToken<UiRegistry>('UI_REGISTRY@1');

// Published when a contribution joins or leaves a point.
export interface UiRegistryChange {
  point: string;
}
export const UI_REGISTRY_ADDED = topic<UiRegistryChange>('ui:registry:added');
export const UI_REGISTRY_REMOVED = topic<UiRegistryChange>('ui:registry:removed');

export type { OverlayContribution } from './overlays-point.ts';
