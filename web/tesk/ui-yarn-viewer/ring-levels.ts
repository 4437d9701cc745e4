// The cross-section's level of detail: the ring sample count follows the thickest tube's
// width on screen, moving a level only beyond a 15 % margin so it does not flicker. Pure.
export const RING_SAMPLE_LEVELS = Object.freeze([4, 6, 8, 12, 16, 24, 32]);
export const RING_SWITCH_WIDTHS = Object.freeze([5, 9, 14, 22, 32, 48]);
export const RING_HYSTERESIS = 0.15;

/** The level for a tube width (pixels), starting from the level used last. */
export function nextRingLevel(widthPx: number, level: number): number {
  let l = Math.min(Math.max(level, 0), RING_SAMPLE_LEVELS.length - 1);
  while (l < RING_SWITCH_WIDTHS.length && widthPx > RING_SWITCH_WIDTHS[l]! * (1 + RING_HYSTERESIS)) l++;
  while (l > 0 && widthPx < RING_SWITCH_WIDTHS[l - 1]! * (1 - RING_HYSTERESIS)) l--;
  return l;
}

/** The thickest tube's width on screen; infinite with the eye at the yarn. */
export function tubeWidthPx(maxRadius: number, pxPerWorld: number, nearestDistance: number): number {
  return nearestDistance <= 1e-6 ? Infinity : (2 * maxRadius * pxPerWorld) / nearestDistance;
}
