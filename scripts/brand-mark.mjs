// The brand mark: a white "M" on the app's near-black, drawn on a 32 x 32 grid. The page's
// favicon and the desktop icons are all drawn from this one description.
export const GRID = 32;
export const BACKGROUND = [10, 10, 10];
export const INK = [255, 255, 255];
// The mark's strokes as segments in grid coordinates, and their half thickness; the ends
// and joins are round.
export const STROKES = [
  [7, 25, 7, 7],
  [7, 7, 16, 19],
  [16, 19, 25, 7],
  [25, 7, 25, 25],
];
export const HALF_WIDTH = 1.7;

function distanceToSegment(px, py, [x1, y1, x2, y2]) {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const t = Math.max(0, Math.min(1, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

// Coverage of pixel (x, y) of a `size`-pixel square image by the mark, from 4 x 4 samples,
// for smooth edges.
export function coverage(x, y, size = GRID) {
  const scale = GRID / size;
  let inside = 0;
  for (let sy = 0; sy < 4; sy++) {
    for (let sx = 0; sx < 4; sx++) {
      const px = (x + (sx + 0.5) / 4) * scale;
      const py = (y + (sy + 0.5) / 4) * scale;
      if (STROKES.some((s) => distanceToSegment(px, py, s) <= HALF_WIDTH)) inside++;
    }
  }
  return inside / 16;
}

// The colour of pixel (x, y) as [r, g, b]: the ink blended over the background.
export function pixel(x, y, size = GRID) {
  const a = coverage(x, y, size);
  return BACKGROUND.map((bg, i) => Math.round(bg + (INK[i] - bg) * a));
}

// The mark as an SVG document: the same square, strokes, width and round ends.
export function markSvg() {
  const hex = (rgb) => '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');
  const [first, ...rest] = STROKES;
  const path = [`M${first[0]} ${first[1]}`, `L${first[2]} ${first[3]}`, ...rest.map((s) => `L${s[2]} ${s[3]}`)];
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${GRID}" height="${GRID}" viewBox="0 0 ${GRID} ${GRID}">\n` +
    `  <rect width="${GRID}" height="${GRID}" fill="${hex(BACKGROUND)}"/>\n` +
    `  <path d="${path.join(' ')}" fill="none" stroke="${hex(INK)}" stroke-width="${HALF_WIDTH * 2}"` +
    ` stroke-linecap="round" stroke-linejoin="round"/>\n` +
    `</svg>\n`
  );
}
