// Stitch symbol artwork: every built-in stitch's symbol and any cable's, as SVG path data in
// a box 100 units high and 100 per cell wide, in the "classic" or "v2" style, and the user's
// style setting. Pure data and functions (no drawing); the chart canvas, the chart export and
// the panels draw from it. Import from this file only.
//
// Some neighbours know a function by another name; each such name is exported as an alias.
import { appSettings } from '../app-storage/api.ts';
import {
  readSymbolStyle as readStoredStyle,
  storeSymbolStyle as storeStyle,
  type SymbolStyleSettings,
} from './symbol-style.ts';
import type { SymbolStyle } from './symbol-types.ts';

export type { StitchSymbol, SymbolPath, SymbolStyle } from './symbol-types.ts';
export { SYMBOL_STYLES } from './symbol-types.ts';
export { SymbolCache, stitchSymbol } from './symbol-lookup.ts';
export { SYMBOL_STYLE_CHANGED, SYMBOL_STYLE_KEY, isSymbolStyle, type SymbolStyleChange } from './symbol-style.ts';

/** The stored style ("v2" when absent; a damaged value reads as "v2" with one warning). */
export function readSymbolStyle(settings: Pick<SymbolStyleSettings, 'get'> = appSettings()): SymbolStyle {
  return readStoredStyle(settings);
}
export { readSymbolStyle as currentSymbolStyle };

/** Stores the style and dispatches `tesk-symbol-style-changed` {style} on the window. */
export function storeSymbolStyle(
  style: SymbolStyle,
  settings: Pick<SymbolStyleSettings, 'set'> = appSettings(),
  target: Pick<EventTarget, 'dispatchEvent'> = window,
): void {
  storeStyle(style, settings, target);
}
