// What the canvas's editor classes (tools, strokes, selection, structure tools) need of the
// canvas element: the chart and its services, the view's state and a few view operations the
// element does on its canvas and the window. No class behind this interface touches the page
// itself, so each runs in Node against a plain object.
import type { ChartEditor } from '../chart-model/api.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';
import type { CommandRegistry } from '../system-command-registry/api.ts';
import type { Coordinator } from '../system-coordinator/api.ts';
import type { TeskEditHistory } from '../system-edit-history/api.ts';
import type { ToolModesApi } from '../system-tesk-infrastructure/api.ts';
import type { Cell, Pen } from './pen.ts';

export type { Cell } from './pen.ts';

/** A pointer sample as the tools read it (a PointerEvent is one). */
export interface ToolPointer {
  readonly pointerId: number;
  readonly clientX: number;
  readonly clientY: number;
  readonly button: number;
  readonly buttons: number;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
}

/** The view: its pan and zoom, coordinate conversions and what the element does on the page
 *  for the editor (cursor, pointer capture, frames, redraws). */
export interface CanvasView {
  panX: number;
  panY: number;
  zoom: number;
  clampPan(): void;
  applyZoom(factor: number, anchorX: number, anchorY: number): void;
  scheduleRender(): void;
  screenToChart(clientX: number, clientY: number, outside?: boolean): Cell | null;
  screenToWorld(clientX: number, clientY: number): { wx: number; wy: number };
  getCanvasLocalCoords(event: { clientX: number; clientY: number }): { x: number; y: number };
  getContentSize(): { width: number; height: number };
  /** Screen px on the view's left and right that furniture over the canvas covers. */
  leftInset(): number;
  rightInset(): number;
  /** The canvas's box in client coordinates. */
  viewBounds(): { left: number; top: number; right: number; bottom: number; width: number; height: number };
  /** The element's inline cursor ('' for the tool's own). */
  setCursor(cursor: string): void;
  /** The tooltip of the repeat button under the pointer, for that row; null when the pointer
   *  is on no button. */
  showRepeatButtonHint(row: number | null): void;
  capturePointer(pointerId: number): void;
  releasePointer(pointerId: number): void;
  /** Marks the element while a pan drag runs. */
  setPanning(on: boolean): void;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

/** What the tools need of the canvas element. */
export interface ToolHost extends CanvasView {
  readonly chartState: ChartEditor | null;
  readonly userPrefs: TeskUserPrefs | null;
  readonly toolModes: ToolModesApi | null;
  readonly history: TeskEditHistory | null;
  readonly coordinator: Coordinator | null;
  readonly commands: CommandRegistry | null;
  readonly activeTool: string;
  /** Columns the repeat brackets and the repeat ghost occupy. */
  repeatFurnitureCols(): number;
  /** The active stitch and yarn and what the pens do at a cell. */
  readonly pen: Pen;
  readonly trackerEnabled: boolean;
  telemetryTrack: ((type: string, data?: unknown) => void) | null;
  /** Tells the user an edit could not be made. */
  showError(message: string): void;
  /** Moves the selection off rows or columns a structure edit deleted. */
  followDeletion(axis: 'rows' | 'columns', first: number, count: number): void;
}
