// The catalogue's scroll arithmetic, apart from the element so it can be checked without a
// page: which family the colour area shows at a scroll position, and how much room must
// follow the last group so that it too can reach the top.

/** The last group whose top lies at or above the scroll position (1 px of slack for
 *  fractional scrolling); the first group when none does. */
export function activeGroupIndex(groupTops: readonly number[], scrollTop: number): number {
  let active = 0;
  groupTops.forEach((top, index) => {
    if (top <= scrollTop + 1) active = index;
  });
  return active;
}

/** Room after the last group: the visible height it does not fill, never negative. */
export function spacerHeight(visibleHeight: number, lastGroupHeight: number): number {
  return Math.max(0, visibleHeight - lastGroupHeight);
}
