import { test } from 'node:test';
import assert from 'node:assert/strict';
import { type ChartCell, type KnittingMode } from '../chart-model/api.ts';
import { chartOf, knits } from '../chart-problems/test-charts.ts';
import { applyImportedInstructions, parseInstructions } from './api.ts';
import { checkImportArguments, applyInstructions } from './apply-instructions.ts';
import { type ParsedRow } from './parsed-row.ts';

function cellsText(row: readonly ChartCell[]): string {
  return row.map((c) => (c.type === 'stitch' ? c.stitchId : c.type === 'continuation' ? '>' : '.')).join(' ');
}

function importText(text: string, stitchCount: number, mode: KnittingMode = 'flat-rs-start') {
  const { chart } = chartOf([knits(3)]);
  const warnings = applyInstructions(parseInstructions(text).rows, stitchCount, mode, chart);
  return { chart, rows: chart.cells.map(cellsText), messages: warnings.map((w) => w.message), warnings };
}

interface Case {
  readonly name: string;
  readonly text: string;
  readonly count: number;
  readonly mode?: KnittingMode;
  readonly rows: readonly string[];
  readonly messages?: readonly string[];
}

const p = (n: number) => Array.from({ length: n }, () => 'purl').join(' ');
const k = (n: number) => Array.from({ length: n }, () => 'knit').join(' ');

const CASES: readonly Case[] = [
  {
    name: 'knit to the last stitches on a 20-stitch row',
    text: 'Row 1: k to last 3 sts, p3',
    count: 20,
    rows: [`${p(3)} ${k(17)}`],
  },
  {
    name: 'a fill row on the wrong side becomes as many stitches as the row before made',
    text: 'Row 1: k2, k2tog, k2\nRow 2: purl',
    count: 6,
    rows: ['knit knit k2tog knit knit', k(5)],
  },
  {
    name: 'a repeat worked to the chosen count, right side from the right edge',
    text: 'Row 1 (RS): K2, p3, *k1, p1, repeat from *.',
    count: 9,
    rows: ['purl knit purl knit purl purl purl knit knit'],
  },
  {
    name: 'a count the repeat does not divide',
    text: 'Row 1: k1, *k1, p1, rep from *',
    count: 6,
    rows: ['knit'],
    messages: ["Row 1: 6 stitches doesn't divide evenly (fixed=1, repeat unit=2)"],
  },
  {
    name: 'a repeat of no width',
    text: 'Row 1: k2, *p0, rep from *',
    count: 6,
    rows: [k(2)],
    messages: ['Repeat section has 0 stitch width'],
  },
  {
    name: '"to end" beside a repeat, and no stitches left for it',
    text: 'Row 1: k4\nRow 2: k to end, *p1, rep from *\nRow 3: k4, k to end',
    count: 4,
    rows: [k(4), 'purl knit knit knit', k(4)],
    messages: [
      'Row 2: "to end" cannot combine with a * repeat; worked as one stitch',
      'Row 3: no stitches left for "to end" at 4 sts',
    ],
  },
  {
    name: 'a stated count the stitches do not make',
    text: 'Row 1: k4\nRow 2: k2tog, k2 (4 sts)',
    count: 4,
    rows: [k(4), 'p2tog purl purl'],
    messages: ['Row 2 ends with 3 sts, pattern says 4'],
  },
  {
    name: 'a (WS) marker in the round, and a row filled with a cable',
    text: 'Round 1: k8\nRound 2 (WS): 2/2 lc',
    count: 8,
    mode: 'round',
    rows: [k(8), '2/2 LC > > > 2/2 LC > > >'],
    messages: ['Row 2: a (WS) marker is invalid when knitting in the round; worked as RS'],
  },
  {
    name: 'nothing left to work after a bind-off',
    text: 'Row 1: k2\nRow 2: bo, bo\nRow 3: knit',
    count: 2,
    rows: [k(2), 'bo bo', ''],
    messages: ['Row 3 has no live stitches to work'],
  },
  {
    name: 'wrong-side cables are charted as their twin',
    text: 'Row 1: k5\nRow 2 (WS): 1/2 lc, k2',
    count: 5,
    rows: [k(5), '2/1 LC > > purl purl'],
  },
];

for (const c of CASES) {
  test(`apply: ${c.name}`, () => {
    const result = importText(c.text, c.count, c.mode);
    assert.deepEqual(result.rows, c.rows);
    assert.deepEqual(result.messages, c.messages ?? []);
  });
}

test('the chart is reset, sized and set to the mode; chart problems follow as warnings', () => {
  const { chart, warnings } = importText('Row 1: k4\nRow 2: k3', 4, 'flat-ws-start');
  assert.equal(chart.knittingMode, 'flat-ws-start');
  assert.equal(chart.numRows, 2);
  assert.equal(chart.yarns.length, 1);
  assert.deepEqual(chart.repeatGroups, []);
  assert.deepEqual(warnings.at(-1), {
    row: 2,
    token: 'stitch-count',
    detail: { kind: 'problem', text: chart.chartProblems()[0]!.text },
    message: 'Row 2 leaves 1 loop of row 1 unworked',
  });
  assert.equal(applyImportedInstructions, applyInstructions);
});

test('the writing reaches subscribers once', () => {
  const { chart } = chartOf([knits(3)]);
  let heard = 0;
  chart.subscribe(() => heard++);
  applyInstructions(parseInstructions('Row 1: k4\nRow 2: p4\nRow 3: k4').rows, 4, 'flat-rs-start', chart);
  assert.equal(heard, 1);
});

const row = (fields: Partial<ParsedRow>): ParsedRow => ({
  rowNumber: 1,
  side: null,
  beforeRepeat: [{ stitchId: 'knit', count: 2 }],
  repeatSection: [],
  afterRepeat: [],
  expectedStitchCount: null,
  fillRow: false,
  ...fields,
});

test('a refused argument leaves the chart as it was', () => {
  const cases: [unknown, unknown, unknown, string][] = [
    [[row({})], 0, 'flat-rs-start', 'Import refused: the stitch count is not a whole number from 1 to 1000.'],
    [[row({})], 2.5, 'flat-rs-start', 'Import refused: the stitch count is not a whole number from 1 to 1000.'],
    [[row({})], 4, 'sideways', 'Import refused: "sideways" is not a knitting mode.'],
    [[], 4, 'round', 'Import refused: there are no rows to import.'],
    [
      Array.from({ length: 2001 }, () => row({})),
      4,
      'round',
      "Import refused: 2001 rows are more than the chart's 2000.",
    ],
    [
      [row({ beforeRepeat: [{ stitchId: 'c4f', count: 1 }] })],
      4,
      'round',
      'Import refused: row 1 names a stitch that is not a built-in stitch.',
    ],
    [
      [row({ repeatSection: [{ stitchId: 'knit', count: 1e9 }] })],
      4,
      'round',
      'Import refused: row 1 has a stitch count that is not a whole number from 0 to 1000.',
    ],
    [
      [row({ expectedStitchCount: 5000 })],
      4,
      'round',
      'Import refused: row 1 states a stitch count that is not a whole number from 0 to 1000.',
    ],
  ];
  for (const [rows, count, mode, message] of cases) {
    const { chart } = chartOf([knits(3), knits(3)]);
    const revision = chart.revision;
    assert.deepEqual(checkImportArguments(rows, count, mode), { ok: false, error: message });
    assert.throws(() => applyInstructions(rows as ParsedRow[], count as number, mode as KnittingMode, chart), {
      message,
    });
    assert.equal(chart.revision, revision);
    assert.deepEqual(chart.cells.map(cellsText), [k(3), k(3)]);
  }
});

test('rows stop at the chart width, also when a fill row follows increases', () => {
  const text = `Row 1: ${Array.from({ length: 500 }, () => 'cti6').join(', ')}\nRow 2: knit`;
  const { chart, messages } = importText(text, 500);
  assert.equal(chart.getRowWidth(1), 1000);
  assert.ok(messages.includes('Row 2 is wider than 1000 stitches; the rest is left out'));
});

test('a short row that runs off either side of the chart leaves its stitches there out', () => {
  // Turns after decreases move the working edge left of the first column.
  const left = importText('Rows 2 and 3: p3tog2, 4/4 rpc100\nRows 5, 7 & 9: k to end, turn, cdd', 14);
  assert.deepEqual(left.rows.slice(2), ['cdd turnl', '', 'cdd turnl']);
  // Wrong-side increases move it past the last.
  const right = importText('Row 1 (WS): turn, k2\nRow 2 (WS): turn, kfbf 400 times\nRow 3 (WS): turn, k2', 4);
  assert.equal(right.rows[0], 'turnr purl purl');
  assert.ok(right.chart.cells.every((cells) => cells.length <= 1000));
  assert.ok(right.messages.includes('Row 3 is wider than 1000 stitches; the rest is left out'));
});
