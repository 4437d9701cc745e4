// Each canvas tool's pointer while the mouse is over the chart (CSS cursor keywords). Hovers
// that mean something else (a bracket's edge, a pan drag) set the element's own cursor on top.
import type { CanvasTool } from './api.ts';

export const TOOL_CURSORS: Readonly<Record<CanvasTool, string>> = Object.freeze({
  'stitch-pen': 'crosshair',
  'color-pen': 'cell',
  erase: 'not-allowed',
  'insert-row': 'row-resize',
  'delete-row': 'row-resize',
  'insert-col': 'col-resize',
  'delete-col': 'col-resize',
  'repeat-pen': 'copy',
  'repeat-bracket': 'crosshair',
  select: 'crosshair',
  stamp: 'copy',
  pan: 'grab',
  zoom: 'zoom-in',
});

/** The pointer of a tool; an unknown tool gets the page's default. */
export function toolCursor(tool: string): string {
  return (TOOL_CURSORS as Record<string, string>)[tool] ?? 'default';
}
