import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl, rowHoldsTurn } from '../chart-model/api.ts';
import type { ProblemSeverity } from '../chart-model/api.ts';
import { markedColumnsOf, problemCellMarks } from '../chart-problems/api.ts';
import { chartOf, rowOf } from '../chart-problems/test-charts.ts';
import { ChartDerivations } from './chart-derived.ts';
import type { SpriteCache } from './cell-sprites.ts';

const sprites = { clear() {}, clearColours() {} } as unknown as SpriteCache;

test('row turns move with rows inserted and deleted and are read again where cells changed or rows were written whole', () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  const derivations = new ChartDerivations(sprites, () => false);
  const fresh = () => Array.from({ length: chart.numRows }, (_, row) => rowHoldsTurn(chart, row));
  chart.setStitch(0, 4, 'turnl', yarn);
  chart.setStitch(0, 9, 'turnr', yarn);
  assert.deepEqual(derivations.of(chart).turns, fresh());
  const edits: (() => void)[] = [
    () => chart.insertRow(2),
    () => chart.deleteRow(5),
    () =>
      chart.batch(() => {
        chart.insertRow(0);
        chart.setStitch(0, 1, 'turnr', yarn);
        chart.deleteRow(9);
      }),
    () => chart.deleteRow(chart.numRows - 1),
    // Whole rows: a turn after a run of one shared cell, a turn gone, a turn past the content.
    () => {
      const knit = chart.shareCell({ type: 'stitch', stitchId: 'knit', yarnId: yarn });
      const turn = chart.shareCell({ type: 'stitch', stitchId: 'turnl', yarnId: yarn });
      chart.batch(() => {
        chart.setRowCells(3, [knit, knit, knit, turn]);
        chart.setRowCells(1, [knit, knit]);
        chart.setRowCells(6, [knit, knit, knit, knit, knit]);
      });
    },
  ];
  for (const edit of edits) {
    edit();
    assert.deepEqual(derivations.of(chart).turns, fresh());
  }
});

test('problem marks taken after edits of every kind are those of a whole rebuild', () => {
  const k = (n: number) => Array.from({ length: n }, () => 'k').join(' ');
  // Short rows leave loops and the full rows over them work too many: every other row marks
  // columns 6 and 7 alike, but in every fourth a cable's continuation stands in column 7.
  const cabled = 'k k k k k k 1/1_RC >';
  const rows = [k(8), k(6), k(8), k(6), cabled, k(6), k(8), k(6), cabled, k(6), k(8), k(8)];
  const { chart } = chartOf(rows);
  const yarn = chart.yarns[0]!.id;
  const derivations = new ChartDerivations(sprites, () => false);
  // The columns a picture reads of the marks, from their rows' codes and from their keys.
  const columns = (marks: ReadonlyMap<number, ProblemSeverity>) => {
    const { rows, width } = markedColumnsOf(marks);
    return { width, rows: [...rows].sort((a, b) => a[0] - b[0]) };
  };
  const same = (label: string) => {
    chart.chartProblems();
    const kept = derivations.marks(chart);
    assert.deepEqual([...kept], [...problemCellMarks(chart, chart.shownProblems())], label);
    assert.deepEqual(columns(kept), columns(new Map(kept)), label);
  };
  same('first');
  const edits: [string, () => void][] = [
    [
      'two rows inserted',
      () =>
        chart.batch(() => {
          chart.insertRow(0);
          chart.insertRow(0);
          chart.setRowCells(0, rowOf(k(8), 0));
          chart.setRowCells(1, rowOf(k(8), 1));
        }),
    ],
    ["a row's marked cells changed, not its problems", () => chart.placeCable(6, 4, '1/1 RC', yarn)],
    ['a row deleted', () => chart.deleteRow(1)],
    ['a problem made by a cell', () => chart.clearCell(7, 5)],
    ['a problem mended', () => chart.setStitch(7, 5, 'knit', yarn)],
    [
      'rows moved and written in one batch',
      () =>
        chart.batch(() => {
          chart.insertRow(0);
          chart.setRowCells(1, chart.cells[4]!.slice(0, 3));
          chart.deleteRow(8);
        }),
    ],
    ['the last row deleted', () => chart.deleteRow(chart.numRows - 1)],
    ['a yarn added', () => void chart.ensureYarnForColor('#2e8a3b')],
    ['the mode changed', () => chart.setKnittingMode('round')],
    ['the chart resized', () => chart.resize({ castOnWidth: 7, numRows: 14 })],
  ];
  for (const [label, edit] of edits) {
    edit();
    same(label);
  }
});
