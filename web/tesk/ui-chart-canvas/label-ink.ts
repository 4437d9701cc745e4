// The colours of the row and stitch numbers drawn beside the chart: the theme's text colours
// (the chart-canvas style table's labelText and labelMuted), so they read on the light and the
// dark background alike. The painter reads them once per theme and keeps them.

export interface LabelInk {
  /** Right-side rows' numbers. */
  readonly text: string;
  /** Wrong-side rows' numbers and the stitch numbers. */
  readonly muted: string;
}

const FALLBACK: LabelInk = { text: '#333333', muted: '#888888' };

export function readLabelInk(element: Element): LabelInk {
  const style = getComputedStyle(element);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    text: read('--tesk-chart-canvas-label-text', FALLBACK.text),
    muted: read('--tesk-chart-canvas-label-muted', FALLBACK.muted),
  };
}
