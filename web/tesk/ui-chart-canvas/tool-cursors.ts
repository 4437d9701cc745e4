// Each canvas tool's pointer while the mouse is over the chart (CSS cursor keywords). Hovers
// that mean something else (a bracket's edge, a lifted selection) set the element's own cursor
// on top; a pan drag shows the closed hand whatever started it.
import type { CanvasTool } from './api.ts';

export const TOOL_CURSORS: Readonly<Record<CanvasTool, string>> = Object.freeze({
  'stitch-pen': 'crosshair',
  'color-pen': 'crosshair',
  erase: 'cell',
  'insert-row': 'cell',
  'delete-row': 'pointer',
  'insert-col': 'cell',
  'delete-col': 'pointer',
  'repeat-pen': 'crosshair',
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

/** The pointer while a pan drag runs, by the Pan tool, the middle button or Alt. */
export const PANNING_CURSOR = 'grabbing';
