// The chart canvas as other plug-ins reach it: TESK_CHART_CANVAS@1 hands over the mounted
// element, typed by ChartCanvasElement (the commands' plug-ins also find it through
// UI_REGISTRY@1 by CHART_CANVAS_TAG).
import type { ChartEditor, Rect } from '../chart-model/api.ts';
import { serviceToken } from '../kernel/service-token.ts';
import type { UiMemo } from '../system-edit-history/api.ts';

export const CHART_CANVAS_TAG = 'tesk-chart-canvas';

/** The tools the canvas knows, as `activeTool` takes them. */
export const CANVAS_TOOLS = Object.freeze([
  'stitch-pen',
  'color-pen',
  'erase',
  'insert-row',
  'delete-row',
  'insert-col',
  'delete-col',
  'repeat-pen',
  'repeat-bracket',
  'select',
  'stamp',
  'pan',
  'zoom',
] as const);
export type CanvasTool = (typeof CANVAS_TOOLS)[number];

export interface ChartCanvasElement extends HTMLElement {
  activeTool: string;
  panX: number;
  panY: number;
  zoom: number;
  resetView(): void;
  scheduleRender(): void;
  /** The theme changed: the next frame takes its colours. */
  themeChanged(): void;
  renderCanvas(): void;
  getContentSize(): { width: number; height: number };
  getHomeZoom(): number | null;
  getMinZoom(): number;
  centerView(): boolean;
  clampPan(): void;
  applyZoom(factor: number, anchorX: number, anchorY: number): void;
  panBy(dx: number, dy: number): void;
  screenToWorld(clientX: number, clientY: number): { wx: number; wy: number };
  screenToChart(clientX: number, clientY: number, outside?: boolean): { col: number; row: number } | null;
  telemetryTrack: ((type: string, data?: unknown) => void) | null;
  activeStitchId: string;
  setActiveStitch(stitchId: string): void;
  applyToolAtCell(col: number, row: number): void;
  placeActiveStitchAt(col: number, row: number): void;
  hasActivePointerInteraction(): boolean;
  abortActiveInteraction(): void;
  ensureActiveYarnResolved(): void;
  /** One chart change as one undo entry, logged as a gesture commit of commandId when it
   *  changed the chart; needs the canvas's editing claim. */
  commitChartGesture(
    commandId: string,
    args: unknown,
    mutate: (chart: ChartEditor) => void,
    uiMemo?: UiMemo,
  ): 'skipped' | 'merged' | 'pushed';
}

/** The page's chart canvas, for plug-ins that act on its view or read its tool. */
export interface ChartCanvasService {
  /** The mounted canvas; undefined while none is mounted. */
  element(): ChartCanvasElement | undefined;
  /** The selection's cells within the chart (chart rows and columns); null when nothing is
   *  selected or no canvas is mounted. */
  selectionRect(): Rect | null;
  /** After rows or columns were deleted, the selection keeps the cells it held. */
  followDeletion(axis: 'rows' | 'columns', first: number, count: number): void;
}
export const TESK_CHART_CANVAS = serviceToken<ChartCanvasService>('TESK_CHART_CANVAS@1');

export type { SelectionScope, ShiftAxis } from './selection-controller.ts';
import type { CanvasSelection } from './selection-controller.ts';
import type { RegionOperations } from './region-operations.ts';
export type { FillRefusal } from './region-operations.ts';
import type { ChartClipboard as Clipboard } from './selection-geometry.ts';

/** The selection methods the canvas element declares (the commands and the toolbar call them),
 *  each handing over to its CanvasSelection or RegionOperations. */
export type CanvasSelectionApi = Pick<
  CanvasSelection,
  | 'hasSelection'
  | 'getSelectionSize'
  | 'getEffectiveSelectionSize'
  | 'getEffectiveSelectionRect'
  | 'hasClipboard'
  | 'getClipboardSize'
  | 'selectionTouchesFabric'
  | 'operationRect'
  | 'replaceCandidates'
  | 'regionCells'
  | 'selectionShapingRows'
  | 'selectAll'
  | 'deselect'
  | 'copySelection'
  | 'cutSelection'
  | 'clearSelection'
  | 'clearClipboard'
  | 'setClipboard'
  | 'stampAtPosition'
  | 'copyPatternToStamp'
  | 'captureSelectionAsPattern'
  | 'followDeletion'
> &
  Pick<
    RegionOperations,
    | 'fillSelection'
    | 'reverseSelectionColumns'
    | 'flipSelectionSide'
    | 'shiftSelection'
    | 'fillSelectionWithPattern'
    | 'flipSelectionRows'
    | 'replaceStitch'
    | 'replaceColor'
    | 'rotateSelection'
  > & {
    readonly clipboard: Clipboard | null;
  };
export type { ChartClipboard } from './selection-geometry.ts';
/** The thickness of the screen rulers' bands, in CSS pixels. */
export { RULER_BAND } from './rulers.ts';

/** The canvas with its selection and clipboard, as the selection commands use it. */
export type SelectionCanvasElement = ChartCanvasElement & CanvasSelectionApi;
