// Window events: announcements made as DOM events on the window, for elements that follow a
// setting or a neighbour's state without holding the bus (the canvas, the toolbar, the panels,
// and page scripts). Each is declared here once with its payload's type, and dispatched and
// heard through dispatchWindowEvent and listenWindowEvent, so a sender and its listeners
// cannot disagree on the name or the payload. The names are the page's own: tests and page
// scripts dispatch them as they stand.
//
// The payload is whatever the dispatcher put in the event's detail. A page script can send
// any detail under a name, so a listener that keeps a value checks it as it takes it.
import type { GaugeUnit } from '../chart-model/api.ts';
import type { SymbolStyleChange } from '../stitch-symbols/api.ts';

export interface WindowEvent<Payload> {
  readonly name: string;
  // Carries the payload type, both ways (an event is dispatched and heard); never set.
  readonly __payload?: (payload: Payload) => Payload;
}

export function windowEvent<Payload = void>(name: string): WindowEvent<Payload> {
  return Object.freeze({ name }) as WindowEvent<Payload>;
}

export function dispatchWindowEvent<Payload>(
  target: Pick<EventTarget, 'dispatchEvent'>,
  event: WindowEvent<Payload>,
  payload: NoInfer<Payload>,
): void {
  target.dispatchEvent(new CustomEvent(event.name, { detail: payload }));
}

/** Calls handler with each dispatch's payload until the returned function is called. */
export function listenWindowEvent<Payload>(
  target: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>,
  event: WindowEvent<Payload>,
  handler: (payload: NoInfer<Payload>) => void,
): () => void {
  const listener = (dispatched: Event) => handler((dispatched as CustomEvent<Payload>).detail);
  target.addEventListener(event.name, listener);
  return () => target.removeEventListener(event.name, listener);
}

/** The row/stitch tracker's state, as the tracker events carry it. */
export interface TrackerDetail {
  enabled: boolean;
  currentRow: number;
  groupEnabled: boolean;
  groupSize: number;
  groupPos: number;
  stitchPos: number;
  autoCamera: boolean;
  rowColor: string;
  stitchColor: string;
}

/** The tracker's state changed (enabled only while its tab is shown). */
export const TRACKER_CHANGED = windowEvent<TrackerDetail>('tesk-tracker-changed');
/** The tracker moved by a step of the user's: the canvas brings the row into view. */
export const TRACKER_NAVIGATED = windowEvent<TrackerDetail>('tesk-tracker-navigated');
/** The canvas's tool, announced when it changes and with the canvas's first frame. */
export const TOOL_CHANGED = windowEvent<{ tool: string }>('tesk-tool-changed');
/** The canvas's selection changed; its size in cells, null when nothing is selected. */
export const SELECTION_CHANGED = windowEvent<{ size: { cols: number; rows: number } | null }>('tesk-selection-changed');
export const TEXT_MODE_CHANGED = windowEvent<{ textMode: boolean }>('tesk-text-mode-changed');
export const TOOL_LABELS_CHANGED = windowEvent<{ show: boolean }>('tesk-tool-labels-changed');
export const REPEAT_GHOST_CHANGED = windowEvent<{ enabled: boolean }>('tesk-repeat-ghost-changed');
export const MEASUREMENT_CHANGED = windowEvent<{ unit: GaugeUnit }>('tesk-measurement-changed');
/** The stored symbol style changed. stitch-symbols, below this folder, stores the style and sends
 *  the event under its own constant of this name (a test holds the two equal); a value import of
 *  it here would bring the symbol tables into every chunk that hears an event. */
export const SYMBOL_STYLE_CHANGED = windowEvent<SymbolStyleChange>('tesk-symbol-style-changed');
/** A colour picked in the colour catalogue, as "#rrggbb". */
export const CATALOG_COLOR_SELECTED = windowEvent<string>('tesk-catalog-color-selected');
