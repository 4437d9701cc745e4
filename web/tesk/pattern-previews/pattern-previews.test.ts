import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nothing } from 'lit';
import type { StitchPattern } from '../stitch-patterns/api.ts';
import { renderStitchGlyph } from './api.ts';
import { artworkCellSpan, patternPreviewLayout, type PreviewCell } from './preview-layout.ts';
import { gridPage } from './grid-pages.ts';

// Cells drawn, as "kind@column,previewRow" with row 0 at the bottom, for an 8-row preview.
function drawn(cells: readonly PreviewCell[], rows = 8): string[] {
  return cells.map((cell) => `${cell.kind}@${cell.x / 100},${rows - 1 - cell.y / 100}`);
}

function pattern(block: (string | null)[][]): Pick<StitchPattern, 'block'> {
  return { block };
}

test('a one-cell block fills every cell of an 8 x 8 preview, row 0 at the bottom', () => {
  const layout = patternPreviewLayout(pattern([['knit']]));
  assert.equal(layout.width, 800);
  assert.equal(layout.height, 800);
  assert.equal(layout.cells.length, 64);
  assert.ok(layout.cells.every((cell) => cell.kind === 'stitch'));
  // Grid lines: 9 vertical then 9 horizontal, spanning the whole drawing.
  assert.equal(layout.lines.length, 18);
  assert.deepEqual(layout.lines[0], { x1: 0, y1: 0, x2: 0, y2: 800 });
  assert.deepEqual(layout.lines[9], { x1: 0, y1: 0, x2: 800, y2: 0 });
});

test('the block repeats from the bottom-left corner; continuations and unknown stitches draw nothing', () => {
  // Block row 0 (bottom): a two-wide cable head, its continuation, then nothing known.
  // Block row 1: no-stitch, then two purls.
  const layout = patternPreviewLayout(
    pattern([
      ['1/1 RC', null, 'not-a-stitch'],
      ['no-stitch', 'purl', 'purl'],
    ]),
    4,
    2,
  );
  assert.deepEqual(drawn(layout.cells, 2), [
    // Row 0: the cable covers columns 0-1, the unknown stitch leaves column 2 empty, and the
    // cable repeating at column 3 would need a fifth column, so the row ends there.
    'stitch@0,0',
    'no-stitch@0,1',
    'stitch@1,1',
    'stitch@2,1',
    'no-stitch@3,1',
  ]);
});

test('a stitch wider than the columns left ends its preview row', () => {
  const layout = patternPreviewLayout(pattern([['knit', '2/2 RC', null, null, null]]), 3, 1);
  assert.deepEqual(drawn(layout.cells, 1), ['stitch@0,0']);
});

test('a block with no cells, or a broken cable id, draws only the grid', () => {
  assert.equal(patternPreviewLayout(pattern([])).cells.length, 0);
  assert.equal(patternPreviewLayout(pattern([[]])).cells.length, 0);
  assert.equal(patternPreviewLayout(pattern([['9/1 RC']])).cells.length, 0);
});

test('an artwork covers its width in cells, halves rounding up, at least one', () => {
  for (const [w, span] of [
    [0, 1],
    [100, 1],
    [149, 1],
    [150, 2],
    [400, 4],
  ] as const) {
    assert.equal(artworkCellSpan({ w }), span, `w ${w}`);
  }
});

test('a stitch glyph is nothing without artwork, an svg with it', () => {
  assert.equal(renderStitchGlyph('not-a-stitch'), nothing);
  assert.equal(renderStitchGlyph('9/1 RC'), nothing);
  assert.notEqual(renderStitchGlyph('k2tog'), nothing);
});

test('paging: empty list, a page past the end, clamped moves', () => {
  const empty = gridPage(0, 0);
  assert.equal(empty.label, '1 / 1');
  assert.deepEqual([empty.start, empty.end], [0, 0]);
  assert.ok(empty.buttons.every((button) => button.disabled));

  // 13 patterns at 6 a page: pages 0-2; page 7 shows the last page, holding one tile.
  const past = gridPage(13, 7);
  assert.equal(past.label, '3 / 3');
  assert.deepEqual([past.start, past.end], [12, 13]);
  assert.deepEqual(
    past.buttons.map((b) => [b.text, b.disabled, b.target]),
    [
      ['«', false, 0],
      ['‹', false, 1],
      ['›', true, 2],
      ['»', true, 2],
    ],
  );

  const middle = gridPage(30, 1, 12);
  assert.deepEqual([middle.start, middle.end, middle.label], [12, 24, '2 / 3']);
  assert.deepEqual(
    middle.buttons.map((b) => b.target),
    [0, 0, 2, 2],
  );

  // A damaged page or page size never yields NaN pages.
  assert.equal(gridPage(13, Number.NaN).label, '1 / 3');
  assert.equal(gridPage(13, 1, 0).label, '2 / 13');
});
