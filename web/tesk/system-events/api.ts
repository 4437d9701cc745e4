// EVENTS@1: one synchronous topic bus. The bus keeps nothing, so a subscriber hears only what is
// published after it subscribed.
//
// A topic belongs to its publisher: the publishing plug-in declares it in its own api.ts with
// the payload's type, and subscribers import it from there:
//   export const DOCUMENT_READY = topic<DocumentReady>('document-ready');
// Two topics with the same name are the same topic, whichever object names it.
//
// Window events (window-events.ts) are declared the same way, all in one place, for elements
// that follow each other through the window rather than the bus.
import { serviceToken } from '../kernel/service-token.ts';

export interface Topic<Payload> {
  readonly name: string;
  // Carries the payload type, both ways (a topic is published and heard); never set.
  readonly __payload?: (payload: Payload) => Payload;
}

export function topic<Payload = void>(name: string): Topic<Payload> {
  return Object.freeze({ name }) as Topic<Payload>;
}

export type EventHandler<Payload> = (payload: Payload) => void;

export interface EventBus {
  publish<Payload>(topic: Topic<Payload>, payload: NoInfer<Payload>): void;
  subscribe<Payload>(topic: Topic<Payload>, handler: EventHandler<NoInfer<Payload>>): () => void;
}

export const EVENTS = serviceToken<EventBus>('EVENTS@1');

export { CANVAS_OVERLAY_ATTRIBUTE, PROPERTIES_PANEL_TAG, TOOLBAR_TAG } from './page-tags.ts';
export {
  CATALOG_COLOR_SELECTED,
  MEASUREMENT_CHANGED,
  REPEAT_GHOST_CHANGED,
  SELECTION_CHANGED,
  SYMBOL_STYLE_CHANGED,
  TEXT_MODE_CHANGED,
  TOOL_CHANGED,
  TOOL_LABELS_CHANGED,
  TRACKER_CHANGED,
  TRACKER_NAVIGATED,
  dispatchWindowEvent,
  listenWindowEvent,
  windowEvent,
  type TrackerDetail,
  type WindowEvent,
} from './window-events.ts';
