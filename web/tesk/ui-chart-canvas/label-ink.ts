// The colours of the row and stitch numbers drawn beside the chart: the theme's text colours
// (the chart-canvas style table's labelText and labelMuted), so they read on the light and the
// dark background alike. Read from the element's computed style once per theme.

export interface LabelInk {
  /** Right-side rows' numbers. */
  readonly text: string;
  /** Wrong-side rows' numbers and the stitch numbers. */
  readonly muted: string;
}

const FALLBACK: LabelInk = { text: '#333333', muted: '#888888' };
const cache = new WeakMap<Element, LabelInk>();

export function labelInk(element: Element): LabelInk {
  let ink = cache.get(element);
  if (ink === undefined) {
    const style = getComputedStyle(element);
    const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
    ink = {
      text: read('--tesk-chart-canvas-label-text', FALLBACK.text),
      muted: read('--tesk-chart-canvas-label-muted', FALLBACK.muted),
    };
    cache.set(element, ink);
  }
  return ink;
}

/** The theme changed: the next frame reads the colours again. */
export function forgetLabelInk(element: Element): void {
  cache.delete(element);
}
