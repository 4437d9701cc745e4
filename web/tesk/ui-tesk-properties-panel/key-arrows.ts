// Arrows on buttons that do what an arrow key does. Such an arrow names the key, so it points
// the way that key moves in the page's layout: in a right-to-left page ArrowLeft steps forward,
// and "next" points left. The translated label's own horizontal arrows are dropped and the
// arrow is set by the layout, so a language never has to know which way its keys go. Arrows
// that show the chart's working direction ("RS ←") are plain text and never pass through here.
import type { TrackerDirection } from './panel-seams.ts';

export type LayoutDirection = 'ltr' | 'rtl';

// Single arrows for a stitch, double arrows for a group of stitches.
export type KeyArrowWeight = 'single' | 'double';

const HORIZONTAL_ARROWS = /\s*[←→⇐⇒]\s*/g;

const ARROWS: Record<KeyArrowWeight, { left: string; right: string }> = {
  single: { left: '←', right: '→' },
  double: { left: '⇐', right: '⇒' },
};

/** The label with the arrow of the key that steps `dir`: before the text for a step back,
 *  after it for a step forward (in reading order, so both sit on the side they point to). */
export function keyArrowLabel(
  text: string,
  dir: TrackerDirection,
  weight: KeyArrowWeight,
  layout: LayoutDirection,
): string {
  const words = text.replace(HORIZONTAL_ARROWS, ' ').trim();
  const pointsRight = dir > 0 === (layout === 'ltr');
  const arrow = pointsRight ? ARROWS[weight].right : ARROWS[weight].left;
  return dir > 0 ? `${words} ${arrow}` : `${arrow} ${words}`;
}

/** An element's layout direction as the page computes it. */
export function layoutDirectionOf(element: Element): LayoutDirection {
  return element.ownerDocument.defaultView?.getComputedStyle(element).direction === 'rtl' ? 'rtl' : 'ltr';
}
