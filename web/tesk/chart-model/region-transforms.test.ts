import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  EMPTY_CELL,
  continuationCell,
  createStitchLibrary,
  extractRegion,
  fillRegionWithStitch,
  mergeByAffect,
  regionToWrites,
  replaceStitchInRegion,
  reverseColumns,
  reverseRows,
  rotateRegion,
  rotateRegionWithAffect,
  shiftRegion,
  singleWidthRegion,
  stitchCell,
  substituteTwins,
  unbalancedRows,
  vacatedCellAfterRotation,
  yarnIdsInRegion,
  type ChartCell,
} from './api.ts';

const library = createStitchLibrary();

// Row notation: K/P knit or purl in yarn a, k/p in yarn b, [id] a stitch in yarn a, ~ a
// continuation of the last head, . empty.
function row(text: string, r = 0): ChartCell[] {
  const cells: ChartCell[] = [];
  let head = -1;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    if (ch === '.') cells.push(EMPTY_CELL);
    else if (ch === '~') cells.push(continuationCell(head, r));
    else if (ch === '[') {
      const end = text.indexOf(']', i);
      head = cells.length;
      cells.push(stitchCell(text.slice(i + 1, end), 'a'));
      i = end;
    } else {
      head = cells.length;
      const lower = ch === ch.toLowerCase();
      cells.push(stitchCell(ch.toUpperCase() === 'K' ? 'knit' : 'purl', lower ? 'b' : 'a'));
    }
  }
  return cells;
}
const rows = (...texts: string[]) => texts.map((t, r) => row(t, r));

function text(cells: readonly (readonly ChartCell[])[]): string[] {
  return cells.map((r, ri) =>
    r
      .map((cell) => {
        if (cell.type === 'no-stitch') return '.';
        if (cell.type === 'continuation') return cell.anchorRow === ri ? '~' : `~${cell.anchorRow}`;
        const plain = cell.stitchId === 'knit' ? 'K' : cell.stitchId === 'purl' ? 'P' : `[${cell.stitchId}]`;
        return cell.yarnId === 'b' ? plain.toLowerCase() : plain;
      })
      .join(''),
  );
}

test('column transforms keep wide stitches whole', () => {
  const cases: [string, () => { cells: ChartCell[][] }, string[]][] = [
    ['reverse without mirroring', () => reverseColumns(rows('[k2tog]PP'), library), ['PP[k2tog]']],
    ['reverse around a cable', () => reverseColumns(rows('K[2/2 LC]~~~p'), library), ['p[2/2 LC]~~~K']],
    [
      'shift by 1: the cable would wrap',
      () => shiftRegion(rows('KK[2/2 LC]~~~'), library, 'columns', 1),
      ['KK[2/2 LC]~~~'],
    ],
    [
      'shift by 2: the cable would wrap',
      () => shiftRegion(rows('KK[2/2 LC]~~~'), library, 'columns', 2),
      ['KK[2/2 LC]~~~'],
    ],
    ['shift by 4', () => shiftRegion(rows('Kk[2/2 LC]~~~'), library, 'columns', 4), ['[2/2 LC]~~~Kk']],
    ['shift by -1', () => shiftRegion(rows('KPp'), library, 'cols', -1), ['PpK']],
    ['shift rows by 1', () => shiftRegion(rows('K[1/1 LC]~', 'PPP'), library, 'rows', 1), ['PPP', 'K[1/1 LC]~']],
    ['reverse rows', () => reverseRows(rows('K[1/1 LC]~', 'PPP', 'kkk')), ['kkk', 'PPP', 'K[1/1 LC]~']],
  ];
  for (const [name, run, expected] of cases) assert.deepEqual(text(run().cells), expected, name);
  const { source } = reverseColumns(rows('K[1/1 LC]~'), library);
  assert.deepEqual(source[0], [
    { col: 1, row: 0 },
    { col: 2, row: 0 },
    { col: 0, row: 0 },
  ]);
  assert.throws(() => reverseColumns([[continuationCell(0, 0)]], library), {
    message: 'region: continuation at (0,0) has no anchor ahead of it',
  });
  assert.throws(() => reverseColumns(rows('[mystery]'), library), { message: 'region: unknown stitch "mystery"' });
});

test('extracting a region clips stitches cut by its edges and writes back to the same place', () => {
  const chart = rows('K[2/2 LC]~~~P', 'PPPPPP');
  const rect = { col: 2, row: 0, width: 4, height: 3 };
  const blank = extractRegion(chart, rect, library, 'blank');
  assert.deepEqual(text(blank.cells), ['...P', 'PPPP', '....']);
  assert.deepEqual(blank.clipped, [
    { col: 2, row: 0, reason: 'anchor-outside' },
    { col: 3, row: 0, reason: 'anchor-outside' },
    { col: 4, row: 0, reason: 'anchor-outside' },
  ]);
  const live = extractRegion(chart, rect, library, 'live');
  const writes = regionToWrites(rect, live.cells);
  assert.deepEqual(
    writes.slice(0, 4).map((w) => w.cell),
    chart[0]!.slice(2, 6),
  );
  const overrun = extractRegion(chart, { col: 0, row: 0, width: 3, height: 1 }, library, 'blank');
  assert.deepEqual(text(overrun.cells), ['K..']);
  assert.deepEqual(
    overrun.clipped.map((c) => c.reason),
    ['span-overruns', 'span-overruns'],
  );
  const inside = extractRegion(chart, { col: 1, row: 0, width: 4, height: 1 }, library, 'blank');
  assert.deepEqual(text(inside.cells), ['[2/2 LC]~~~']);
  assert.deepEqual(regionToWrites({ col: 1, row: 0 }, inside.cells)[1]!.cell, continuationCell(1, 0));
});

test('twins, replacements and fills', () => {
  assert.deepEqual(text(substituteTwins(rows('[k2tog]Pp'), library, 'mirrorStitch')), ['[ssk]Pp']);
  assert.deepEqual(
    text(substituteTwins(rows('K[2/2 LC]~~~'), library, 'wrongSideStitch')),
    ['P[2/2 LC]~~~'].map((s) => s),
  );
  assert.throws(() => replaceStitchInRegion(rows('K'), library, 'knit', '2/2 LC'), {
    message: 'replaceStitchInRegion: "2/2 LC" does not span the same width as "knit"',
  });
  // A stitch the library does not know (read from a file) is one wide to every reader: it is
  // read out of the chart whole and can be replaced by a one-wide stitch, never by a wider one.
  assert.deepEqual(
    text(extractRegion(rows('K[mystery]K'), { col: 0, row: 0, width: 3, height: 1 }, library, 'blank').cells),
    ['K[mystery]K'],
  );
  assert.deepEqual(text(replaceStitchInRegion(rows('K[mystery]K'), library, 'mystery', 'purl')), ['KPK']);
  assert.throws(() => replaceStitchInRegion(rows('[mystery]KKK'), library, 'mystery', '2/2 LC'), {
    message: 'replaceStitchInRegion: "2/2 LC" does not span the same width as "mystery"',
  });
  assert.throws(() => replaceStitchInRegion(rows('K'), library, 'knit', 'mystery'), {
    message: 'region: unknown stitch "mystery"',
  });
  assert.deepEqual(text(fillRegionWithStitch(rows('kKKKKKKKPP'), library, '2/2 LC', 'z')), [
    '[2/2 lc]~~~[2/2 LC]~~~PP',
  ]);
  assert.equal((fillRegionWithStitch(rows('kKKK'), library, '2/2 LC', 'z')[0]![0] as { yarnId: string }).yarnId, 'b');
  assert.equal((fillRegionWithStitch(rows('.'), library, 'purl', 'z')[0]![0] as { yarnId: string }).yarnId, 'z');
  assert.deepEqual(yarnIdsInRegion(rows('.kK', 'Kk')), ['b', 'a']);
  assert.deepEqual(unbalancedRows(rows('[k2tog]K', 'KK', '[yo]KK'), library), [
    { row: 0, consumed: 3, produced: 2 },
    { row: 2, consumed: 2, produced: 3 },
  ]);
  assert.deepEqual(unbalancedRows(rows('K[k2tog]K'), library, { col: 0, row: 0, width: 1, height: 1 }), []);
});

test('rotation: a quarter turn re-centred on the old rectangle, refusing wide stitches', () => {
  const turned = rotateRegion(rows('KPk', 'ppK'), library);
  assert.deepEqual(text(turned.cells), ['kK', 'Pp', 'Kp']);
  assert.deepEqual(turned.origin, { col: 0, row: 0 });
  assert.deepEqual(rotateRegion(rows('KKKK', 'PPPP'), library).origin, { col: 1, row: -1 });
  assert.deepEqual(rotateRegion(rows('K', 'K', 'K', 'K'), library).origin, { col: -1, row: 1 });
  assert.throws(() => rotateRegion(rows('[1/1 LC]~'), library), {
    message: 'rotateRegion: the cell at (0,0) is part of a multi-width stitch',
  });
  assert.deepEqual(
    text(singleWidthRegion(rows('[2/2 LPC]~~~[sl2yo]~'), { col: 1, row: 0, width: 5, height: 1 }, library)),
    ['KPP..'],
  );
  const chart = rows('k[1/1 LC]~.');
  const vacated = (col: number, affect: 'both' | 'colors' | 'stitches') =>
    vacatedCellAfterRotation(chart, col, 0, affect, 'first');
  assert.deepEqual(vacated(0, 'both'), EMPTY_CELL);
  assert.deepEqual(vacated(0, 'colors'), stitchCell('knit', 'first'));
  assert.equal(vacated(2, 'colors'), null);
  assert.deepEqual(vacated(2, 'stitches'), stitchCell('knit', 'a'));
  assert.equal(vacated(3, 'stitches'), null);
  assert.deepEqual(text(rotateRegionWithAffect(rows('Kp'), library, 'both', 'z')), ['p', 'K']);
});

test('affect: all of the transformed block, its stitches in the old yarns, or its yarns on the old stitches', () => {
  const before = rows('Kp.');
  const after = rows('pK[yo]');
  assert.deepEqual(text(mergeByAffect(before, after, 'both')), ['pK[yo]']);
  assert.deepEqual(text(mergeByAffect(before, after, 'stitches')), ['Pk[yo]']);
  assert.deepEqual(text(mergeByAffect(before, after, 'colors')), ['kP.']);
});
