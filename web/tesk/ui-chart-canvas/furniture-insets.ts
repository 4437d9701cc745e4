// How much of the canvas the furniture floating over it covers, from their client boxes: the
// toolbar on the inline-start side and the properties panel's tab strip at the end edge's top.
// The element finds the pieces and measures them; this only compares boxes.

/** Space kept between the furniture and the chart. */
export const FURNITURE_GAP_PX = 8;

export interface ClientBox {
  readonly left: number;
  readonly right: number;
  readonly width: number;
}

/** The toolbar's side is the one its middle lies on, so the layout's direction decides it. */
export function toolbarInsets(bar: ClientBox, canvas: ClientBox): { left: number; right: number } {
  if (bar.width === 0) return { left: 0, right: 0 };
  if (bar.left + bar.right <= canvas.left + canvas.right)
    return { left: Math.max(0, Math.ceil(bar.right - canvas.left) + FURNITURE_GAP_PX), right: 0 };
  return { left: 0, right: Math.max(0, Math.ceil(canvas.right - bar.left) + FURNITURE_GAP_PX) };
}

/** The strip covers the canvas's right edge only when it overlaps the canvas and lies in its
 *  right half; on the left (a right-to-left page) the toolbar's inset already keeps clear. */
export function overlayInset(strip: ClientBox, canvas: ClientBox): number {
  if (strip.width === 0 || strip.left >= canvas.right || strip.right <= canvas.left) return 0;
  if (strip.left + strip.right <= canvas.left + canvas.right) return 0;
  return Math.max(0, Math.ceil(canvas.right - strip.left) + FURNITURE_GAP_PX);
}
