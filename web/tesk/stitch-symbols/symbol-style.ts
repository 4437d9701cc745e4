// The user's symbol style, kept in the setting `tesk-symbol-style` ("v2" when absent). A
// stored value other than "classic" or "v2" reads as "v2" with one console warning per
// store, so a damaged setting cannot keep the canvas (or anything else that reads it) from
// starting; the setting stays as it is until the style is chosen again.
import type { SymbolStyle } from './symbol-types.ts';

export const SYMBOL_STYLE_KEY = 'tesk-symbol-style';
/** The window event that announces a stored style. This library sits below the window-event
 *  helpers (system-events), which declare the typed event from this name and payload. */
export const SYMBOL_STYLE_CHANGED = 'tesk-symbol-style-changed';
export interface SymbolStyleChange {
  style: SymbolStyle;
}
export const DEFAULT_SYMBOL_STYLE: SymbolStyle = 'v2';

export interface SymbolStyleSettings {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export function isSymbolStyle(value: unknown): value is SymbolStyle {
  return value === 'classic' || value === 'v2';
}

// The stores already warned about: one warning per page, however often the style is read.
// Keyed by the store object, so it holds nothing once the page's store is gone.
const warnedStores = new WeakSet<object>();

export function readSymbolStyle(
  settings: Pick<SymbolStyleSettings, 'get'>,
  warn: (message: string) => void = (message) => console.warn(message),
): SymbolStyle {
  const stored = settings.get(SYMBOL_STYLE_KEY);
  if (stored === null) return DEFAULT_SYMBOL_STYLE;
  if (isSymbolStyle(stored)) return stored;
  if (!warnedStores.has(settings)) {
    warnedStores.add(settings);
    warn(`Invalid ${SYMBOL_STYLE_KEY} value ${JSON.stringify(stored)}; using "${DEFAULT_SYMBOL_STYLE}"`);
  }
  return DEFAULT_SYMBOL_STYLE;
}

/** Stores the style and announces it with the window event `tesk-symbol-style-changed`
 *  {style}. Anything but "classic" or "v2" is refused before anything is stored. */
export function storeSymbolStyle(
  style: SymbolStyle,
  settings: Pick<SymbolStyleSettings, 'set'>,
  target: Pick<EventTarget, 'dispatchEvent'>,
): void {
  if (!isSymbolStyle(style)) {
    throw new Error(`Invalid symbol style ${JSON.stringify(style)}: expected "classic" or "v2"`);
  }
  settings.set(SYMBOL_STYLE_KEY, style);
  target.dispatchEvent(new CustomEvent<SymbolStyleChange>(SYMBOL_STYLE_CHANGED, { detail: { style } }));
}
