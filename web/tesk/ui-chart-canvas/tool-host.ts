// What the canvas's tools need of the canvas element, and the cell they point at.
import type { TeskChartStateImpl } from '../chart-model/api.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';
import type { CommandRegistry } from '../system-command-registry/api.ts';
import type { Coordinator } from '../system-coordinator/api.ts';
import type { TeskEditHistory } from '../system-edit-history/api.ts';
import type { ToolModesApi } from '../system-tesk-infrastructure/api.ts';
import type { Cell, Pen } from './pen.ts';

export type { Cell } from './pen.ts';

/** What the tools need of the canvas element. */
export interface ToolHost {
  readonly chartState: TeskChartStateImpl | null;
  readonly userPrefs: TeskUserPrefs | null;
  readonly toolModes: ToolModesApi | null;
  readonly history: TeskEditHistory | null;
  readonly coordinator: Coordinator | null;
  readonly commands: CommandRegistry | null;
  readonly activeTool: string;
  /** The element's inline style (the repeat-bracket hover sets its cursor). */
  readonly style: CSSStyleDeclaration;
  /** Columns the repeat brackets and the repeat ghost occupy. */
  repeatFurnitureCols(): number;
  /** The active stitch and yarn and what the pens do at a cell. */
  readonly pen: Pen;
  readonly trackerEnabled: boolean;
  panX: number;
  panY: number;
  zoom: number;
  telemetryTrack: ((type: string, data?: unknown) => void) | null;
  clampPan(): void;
  applyZoom(factor: number, anchorX: number, anchorY: number): void;
  scheduleRender(): void;
  screenToChart(clientX: number, clientY: number, outside?: boolean): Cell | null;
  screenToWorld(clientX: number, clientY: number): { wx: number; wy: number };
  getCanvasLocalCoords(event: { clientX: number; clientY: number }): { x: number; y: number };
  getContentSize(): { width: number; height: number };
  surface(): HTMLElement;
  toggleAttribute(name: string, force?: boolean): boolean;
}
