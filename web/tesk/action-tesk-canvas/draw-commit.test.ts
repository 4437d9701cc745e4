import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl } from '../chart-model/api.ts';
import { applyDrawCommit } from './draw-commit.ts';

function chartWithCable() {
  const chart = new TeskChartStateImpl();
  chart.resetChart();
  const yarn = chart.yarns[0]!.id;
  chart.placeCable(4, 2, '2/2 LC', yarn);
  return { chart, yarn };
}

test('a good commit writes every cell, a cable with its continuations included', () => {
  const { chart, yarn } = chartWithCable();
  const written = applyDrawCommit(
    {
      tool: 'stitch-pen',
      durationMs: 5,
      cells: [
        { col: 0, row: 0, cell: { type: 'stitch', stitchId: 'purl', yarnId: yarn } },
        { col: 10, row: 1, cell: { type: 'stitch', stitchId: '1/1 RC', yarnId: yarn } },
        { col: 11, row: 1, cell: { type: 'continuation', anchorCol: 10, anchorRow: 1 } },
        { col: 1, row: 0, cell: { type: 'no-stitch' } },
      ],
    },
    chart,
  );
  assert.equal(written, 4);
  assert.deepEqual(chart.getCell(0, 0), { type: 'stitch', stitchId: 'purl', yarnId: yarn });
  assert.equal(chart.getCell(11, 1).type, 'continuation');
  assert.equal(chart.getCell(1, 0).type, 'no-stitch');
});

test('a bad commit writes nothing and names the first bad cell', () => {
  const { chart, yarn } = chartWithCable();
  const knit = (col: number, row: number) => ({ col, row, cell: { type: 'stitch', stitchId: 'knit', yarnId: yarn } });
  const cases: [string, unknown, RegExp][] = [
    ['no list', { cells: 'x' }, /tesk\.draw\.commit: args\.cells required$/],
    ['column past 999', { cells: [knit(0, 0), knit(1000, 0)] }, /cells\[1\] has column 1000/],
    ['fractional column', { cells: [knit(1.5, 0)] }, /cells\[0\] has column 1\.5/],
    ['row outside the chart', { cells: [knit(0, 99)] }, /cells\[0\] has row 99, which is not a row/],
    ['unknown kind', { cells: [{ col: 0, row: 0, cell: { type: 'blob' } }] }, /cells\[0\] is not a stitch/],
    [
      'unknown stitch',
      { cells: [{ col: 0, row: 0, cell: { type: 'stitch', stitchId: 'zz', yarnId: yarn } }] },
      /cells\[0\] has unknown stitch 'zz'/,
    ],
    [
      'unknown yarn',
      { cells: [{ col: 0, row: 0, cell: { type: 'stitch', stitchId: 'knit', yarnId: 'gone' } }] },
      /tesk\.draw\.commit: unknown yarn 'gone' — the recording's yarn does not exist in this document$/,
    ],
    ['overwriting part of a cable', { cells: [knit(0, 0), knit(5, 2)] }, /column 5, row 2 must continue/],
    [
      'a continuation without its stitch',
      { cells: [{ col: 3, row: 0, cell: { type: 'continuation', anchorCol: 2, anchorRow: 0 } }] },
      /column 3, row 0 is a continuation that no stitch covers/,
    ],
    [
      'a wide stitch past column 999',
      { cells: [{ col: 998, row: 0, cell: { type: 'stitch', stitchId: '2/2 LC', yarnId: yarn } }] },
      /column 998, row 0 holds a stitch 4 wide/,
    ],
  ];
  const dump = () => {
    const rows: unknown[] = [];
    for (let row = 0; row < chart.numRows; row++) {
      const width = chart.getRowWidth(row);
      rows.push([width, ...Array.from({ length: width }, (_, col) => chart.getCell(col, row))]);
    }
    return JSON.stringify(rows);
  };
  const before = dump();
  for (const [name, args, message] of cases) {
    assert.throws(() => applyDrawCommit(args, chart), message, name);
    assert.equal(dump(), before, `${name}: nothing written`);
  }
});
