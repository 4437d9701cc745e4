// A list the chart checked comes back (an undo of a fill over rows no two alike) without a
// second pass over its cells, as long as nothing could have unmade it since. Each case here
// hands the lists back twice, once as they are and once as fresh copies (which are always
// checked), and the two charts must end alike: the same cells, all of them the chart's shared
// ones, the same row facts, or the same refusal.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RowsEdit, TeskChartStateImpl, type ChartCell, type RowsEditTarget } from './api.ts';

const RED = '#ff0000';

/** Three rows no two alike, each handed over as its own list: yarns mixed, a cable, and a
 *  custom stitch at the last column but one. */
function distinctRows() {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  const red = chart.addYarn({ name: 'Red', color: RED });
  const mine = { ...chart.stitchLibrary.get('knit')!, id: 'mine', name: 'Mine' };
  chart.restoreCapture({ ...chart.capture(), customStitches: [mine] });
  chart.resize({ castOnWidth: 4, numRows: 3 });
  const stitch = (stitchId: string, yarnId = yarn) => chart.shareCell({ type: 'stitch', stitchId, yarnId });
  const continuation = chart.shareCell({ type: 'continuation', anchorCol: 0, anchorRow: 1 });
  const rows: ChartCell[][] = [
    [stitch('knit'), stitch('purl', red), stitch('knit'), stitch('knit')],
    [stitch('2/2 LC'), continuation, continuation, continuation, stitch('purl')],
    [...Array<ChartCell>(998).fill(stitch('knit')), stitch('mine', red)],
  ];
  chart.batch(() => rows.forEach((cells, r) => chart.setRowCells(r, cells, true)));
  return { chart, yarn, red, mine, stitch, rows };
}

type Scene = ReturnType<typeof distinctRows>;

interface Case {
  readonly name: string;
  /** Runs before the fill. */
  readonly beforeFill?: (scene: Scene) => void;
  /** Runs between the fill and the hand back. */
  readonly between?: (scene: Scene) => void;
  /** Hands lists back; the fill's undo unless told. */
  readonly handBack?: (target: RowsEditTarget, scene: Scene, fill: RowsEdit) => void;
}

/** A target that hands the chart fresh copies of the lists, which it has never checked. */
function copying(chart: TeskChartStateImpl): RowsEditTarget {
  return {
    cells: chart.cells,
    setRowCells: (row, cells) => chart.setRowCells(row, cells.slice()),
    batch: (fn) => chart.batch(fn),
  };
}

function outcome(c: Case, copies: boolean) {
  const scene = distinctRows();
  const { chart, stitch } = scene;
  c.beforeFill?.(scene);
  const purl = stitch('purl');
  const fill = RowsEdit.write(
    chart,
    [0, 1, 2].map((row) => ({ row, cells: [purl, purl, purl, purl] })),
  )!;
  c.between?.(scene);
  const target = copies ? copying(chart) : chart;
  let refused: string | null = null;
  try {
    (c.handBack ?? ((t, _s, f) => f.apply(t, true)))(target, scene, fill);
  } catch (error) {
    refused = (error as Error).message;
  }
  const unshared = chart.cells.flatMap((row, r) =>
    row.flatMap((cell, col) => (cell === chart.shareCell(cell) ? [] : [`${col},${r}`])),
  );
  return {
    refused,
    cells: JSON.stringify(chart.cells),
    unshared,
    facts: chart.cells.map((_, r) => chart.rowFacts(r)),
    yarnsInUse: chart.yarnsInUse().map((y) => y.id),
  };
}

const cases: Case[] = [
  { name: 'nothing in between' },
  { name: 'a yarn added', between: ({ chart }) => chart.addYarn({ name: 'Blue', color: '#0000ff' }) },
  { name: 'a yarn removed', between: ({ chart, red }) => chart.removeYarn(red) },
  { name: 'a yarn merged into another', between: ({ chart, yarn }) => chart.updateYarn(yarn, { color: RED }) },
  {
    name: 'the custom stitch removed',
    between: ({ chart }) => chart.restoreCapture({ ...chart.capture(), customStitches: [] }),
  },
  {
    name: 'the custom stitch made wider than the row has room for',
    between: ({ chart, mine }) => chart.restoreCapture({ ...chart.capture(), customStitches: [{ ...mine, width: 3 }] }),
  },
  { name: 'the chart begun anew', between: ({ chart }) => chart.resetChart() },
  {
    name: 'rows moved and moved back',
    between: ({ chart }) => {
      chart.insertRow(0);
      chart.deleteRow(0);
    },
  },
  { name: 'a column inserted', between: ({ chart }) => chart.insertColumn(1) },
  {
    name: 'a list with continuations put back on another row',
    handBack: (target, { rows }) => target.setRowCells(2, rows[1]!),
  },
  {
    name: 'a list without continuations put back on another row',
    handBack: (target, { rows }) => target.setRowCells(1, rows[0]!),
  },
  {
    name: 'a cell written as given into the row before the fill',
    beforeFill: ({ chart }) => {
      const blue = chart.addYarn({ name: 'Blue', color: '#0000ff' });
      chart.setCellRaw(0, 0, { type: 'stitch', stitchId: 'knit', yarnId: blue });
    },
  },
  {
    name: 'a capture restored into the row before the fill',
    beforeFill: ({ chart, red, stitch }) => {
      const capture = chart.capture();
      chart.setRowCells(0, Array<ChartCell>(4).fill(stitch('purl', red)), true);
      chart.restoreCapture(capture);
    },
  },
];

test('a checked list handed back ends the chart as a checked write of its copy does', () => {
  for (const c of cases) {
    const kept = outcome(c, false);
    assert.deepEqual(kept, outcome(c, true), c.name);
    assert.deepEqual(kept.unshared, [], `${c.name}: every cell is the chart's shared one`);
  }
  const refusals = cases.filter((c) => outcome(c, false).refused !== null).map((c) => c.name);
  assert.deepEqual(refusals, [
    'a yarn removed',
    'a yarn merged into another',
    'the custom stitch removed',
    'the custom stitch made wider than the row has room for',
    'the chart begun anew',
  ]);
});

test("a fill's undo over rows no two alike looks no stitch up, and a list moved off its row is checked", () => {
  const { chart, stitch, rows } = distinctRows();
  const purl = stitch('purl');
  const fill = RowsEdit.write(
    chart,
    [0, 1, 2].map((row) => ({ row, cells: [purl, purl, purl, purl] })),
  )!;
  const library = chart.stitchLibrary;
  const get = library.get.bind(library);
  let lookups = 0;
  library.get = (id) => {
    lookups++;
    return get(id);
  };
  fill.apply(chart, true);
  assert.equal(lookups, 0);
  assert.ok(chart.cells.every((cells, r) => cells === rows[r]));
  chart.setRowCells(2, rows[1]!);
  assert.ok(lookups > 0);
  assert.notEqual(chart.cells[2], rows[1], 'the row takes a copy whose continuations name it');
  assert.ok(chart.cells[2]!.slice(1, 4).every((c) => c.type === 'continuation' && c.anchorRow === 2));
});
