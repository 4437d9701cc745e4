// EVENTS@1: one synchronous topic bus. Payloads belong to the publishing plug-in; the bus keeps
// nothing, so a subscriber hears only what is published after it subscribed.
import { serviceToken } from '../kernel/service-token.ts';

export type EventHandler = (payload: unknown) => void;

export interface EventBus {
  publish(topic: string, payload?: unknown): void;
  subscribe(topic: string, handler: EventHandler): () => void;
}

export const EVENTS = serviceToken<EventBus>('EVENTS@1');

// The topics of this application, by publisher.
export const TOPICS = Object.freeze({
  // coordinator
  ACTIVITY_STARTED: 'ACTIVITY_STARTED',
  ACTIVITY_ENDED: 'ACTIVITY_ENDED',
  RESOURCE_CLAIMED: 'RESOURCE_CLAIMED',
  RESOURCE_RELEASED: 'RESOURCE_RELEASED',
  RESOURCE_WRITE_RELEASED: 'RESOURCE_WRITE_RELEASED',
  COORDINATOR_STATE_CHANGED: 'coordinator:state-changed',
  // serialization manager
  DOCUMENT_DESERIALIZED: 'document-deserialized',
  DOCUMENT_READY: 'document-ready',
  // API client
  API_REQUEST_START: 'api:request:start',
  API_REQUEST_SUCCESS: 'api:request:success',
  API_REQUEST_ERROR: 'api:request:error',
  // export commands
  DESIGN_COMMIT: 'tesk:design-commit',
  // UI registry and pane wrapper
  UI_REGISTRY_ADDED: 'ui:registry:added',
  UI_REGISTRY_REMOVED: 'ui:registry:removed',
  UI_COMPONENT_MOUNTED: 'ui:component:mounted',
  UI_COMPONENT_UNMOUNTED: 'ui:component:unmounted',
  UI_PANE_MOVED: 'ui:pane:moved',
  UI_PANE_COLLAPSED_CHANGED: 'ui:pane:collapsed-changed',
  UI_PANE_FOCUSED: 'ui:pane:focused',
  UI_PANE_DRAG_START: 'ui:pane:drag-start',
  UI_PANE_DRAGGING: 'ui:pane:dragging',
  UI_PANE_DRAG_END: 'ui:pane:drag-end',
  // input manager
  INPUT_POINTER_DOWN: 'input:pointer:down',
  INPUT_POINTER_MOVE: 'input:pointer:move',
  INPUT_POINTER_UP: 'input:pointer:up',
  INPUT_POINTER_CANCEL: 'input:pointer:cancel',
  INPUT_POINTER_HOVER: 'input:pointer:hover',
  INPUT_POINTER_SECONDARY_DOWN: 'input:pointer:secondary:down',
  INPUT_POINTER_SECONDARY_MOVE: 'input:pointer:secondary:move',
  INPUT_POINTER_SECONDARY_UP: 'input:pointer:secondary:up',
  INPUT_DRAG_START: 'input:drag:start',
  INPUT_DRAG_OVER: 'input:drag:over',
  INPUT_DRAG_END: 'input:drag:end',
  INPUT_DRAG_CANCEL: 'input:drag:cancel',
  INPUT_WHEEL_SCROLL: 'input:wheel:scroll',
  INPUT_KEY_DOWN: 'input:key:down',
  INPUT_KEY_UP: 'input:key:up',
  // notifications
  NOTIFICATION_ADDED: 'notification-added',
  NOTIFICATION_REMOVED: 'notification-removed',
  NOTIFICATION_UPDATED: 'notification-updated',
  NOTIFICATIONS_CLEARED: 'notifications-cleared',
  AUTOSAVE_REQUESTED: 'autosave-requested',
  // eco mode
  ECO_MODE_CHANGED: 'eco:mode:changed',
  // resource monitor
  MEMORY_MONITOR_READY: 'memory-monitor-ready',
  MEMORY_PRESSURE_CHANGED: 'memory-pressure-changed',
  STORAGE_MONITOR_READY: 'storage-monitor-ready',
  STORAGE_PRESSURE_CHANGED: 'storage-pressure-changed',
} as const);
