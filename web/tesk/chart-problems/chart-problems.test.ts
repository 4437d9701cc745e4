import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { KnittingMode, RepeatGroup, RoundForm } from '../chart-model/api.ts';
import { computeChartProblems } from './api.ts';
import { chartOf, knits, repeat } from './test-charts.ts';
import { makeProblem } from './problem-text.ts';

/** [row, fromCol, toCol, severity, English message] */
type Expected = [number, number, number, string, string];

interface Case {
  readonly name: string;
  readonly rows: readonly string[];
  readonly mode?: KnittingMode;
  readonly form?: RoundForm;
  readonly repeatGroups?: readonly RepeatGroup[];
  readonly problems: readonly Expected[];
}

const k24 = knits(24);
const k23 = knits(23);

const CASES: readonly Case[] = [
  { name: 'flat knit rows', rows: [k24, k24, k24, k24], problems: [] },
  {
    name: 'a row one knit short, and the full row above it',
    rows: [k24, k24, k23, k24],
    problems: [
      [2, 23, 23, 'under', 'Row 3 leaves 1 loop of row 2 unworked'],
      [3, 23, 23, 'over', 'Row 4 works 1 more loop than row 3 made'],
    ],
  },
  {
    name: 'a knit replaced by a k2tog',
    rows: [k24, `k2tog ${k23}`, k24],
    problems: [[1, 23, 23, 'over', 'Row 2 works 1 more loop than row 1 made']],
  },
  {
    name: 'a short row held on the left, worked back and closed',
    rows: [knits(10), knits(10), `. . . TL ${knits(6)}`, `. . . . ${knits(6)}`, knits(10)],
    problems: [],
  },
  {
    name: 'a chart that stops inside its turn block',
    rows: [knits(10), knits(10), `. . . TL ${knits(6)}`],
    problems: [
      [
        2,
        0,
        9,
        'under',
        'Row 3: the chart ends inside a turn block — work back across the held loops so the yarn returns to an edge',
      ],
    ],
  },
  {
    name: 'a full row where the turn block is worked back',
    rows: [knits(10), knits(10), `. . . TL ${knits(6)}`, knits(10)],
    problems: [[3, 6, 9, 'over', 'Row 4 works 4 more loops than row 3 made']],
  },
  {
    name: 'two turn symbols',
    rows: [knits(6), knits(6), `TL k TL ${knits(3)}`],
    problems: [[2, 2, 2, 'placement', 'Row 3 has 2 turn symbols — a pass ends at its one turn']],
  },
  {
    name: 'a right-to-left row turning with turnr',
    rows: [knits(6), knits(6), `TR ${knits(3)} . .`],
    problems: [[2, 0, 0, 'placement', 'Row 3 is worked right to left — this turn must be turnl']],
  },
  {
    name: 'a turn before the last stitch of a left-to-right row',
    rows: [knits(4), 'k TR k k'],
    problems: [
      [
        1,
        1,
        1,
        'placement',
        'Row 2: the turn symbol sits after the last worked stitch — no stitches may follow it in this pass',
      ],
    ],
  },
  {
    name: 'a turn alone in its row',
    rows: [knits(4), '. TR .'],
    problems: [[1, 1, 1, 'placement', 'Row 2: a pass must work at least one stitch before turning']],
  },
  {
    name: 'a full pass ending in a turn',
    rows: [knits(3), 'k k k TR'],
    problems: [
      [
        1,
        3,
        3,
        'placement',
        'Row 2: nothing is held after this turn — a full pass turns at the selvedge without a symbol',
      ],
    ],
  },
  {
    name: 'a turn in a brioche mode',
    mode: 'flat-slide-rs-start',
    rows: [knits(4), 'TL k k k'],
    problems: [
      [
        1,
        0,
        0,
        'placement',
        'Row 2: turn symbols cannot be used in a brioche mode, where each side is worked twice — choose a Flat mode for short rows',
      ],
    ],
  },
  {
    name: 'a turn on the first round',
    mode: 'round',
    rows: ['TL k k k', knits(3)],
    problems: [
      [0, 0, 0, 'placement', 'Row 1: a turn cannot land on the cast-on round — work at least one full round first'],
    ],
  },
  {
    name: 'a last round ending in a turn',
    mode: 'round',
    rows: [knits(4), 'TL k k k'],
    problems: [[1, 0, 0, 'placement', 'Row 2: the chart cannot end on a turn in the round — finish with a full round']],
  },
  {
    name: 'a round worked back after one turn',
    mode: 'round',
    rows: [knits(4), 'TL k k k', knits(4)],
    problems: [
      [
        1,
        0,
        0,
        'placement',
        'Row 2: this turn block would need a selvedge to close — rounds have none (a block in the round needs an even number of turns)',
      ],
      [2, 3, 3, 'over', 'Row 3 works 1 more loop than row 2 made'],
    ],
  },
  {
    name: 'a short-row block of two turns in the round',
    mode: 'round',
    rows: [knits(4), 'TL k k k', 'k k TR .', knits(3), knits(4)],
    problems: [],
  },
  {
    name: 'a narrower pass over loops a wider pass of the same block worked',
    rows: [knits(6), 'k k TR', 'TL k', 'k k k TR', 'TL k k k', 'k k TR'],
    problems: [
      [
        5,
        0,
        2,
        'under',
        'Row 6: the chart ends inside a turn block — work back across the held loops so the yarn returns to an edge',
      ],
      [
        5,
        2,
        2,
        'placement',
        'Row 6 starts a turn block on fabric already shaped by an unfinished turn block — nested turn blocks are not supported yet',
      ],
    ],
  },
  {
    name: 'knitting above a full bind-off',
    rows: [knits(4), 'bo bo bo bo', knits(4)],
    problems: [
      [
        2,
        0,
        3,
        'placement',
        'Row 3 works above row 2, which binds off every live loop — nothing can sit above a full bind-off',
      ],
      [2, 0, 3, 'over', 'Row 3 works 4 more loops than row 2 made'],
    ],
  },
  {
    name: 'a full bind-off closing a hat',
    mode: 'round',
    form: 'hat',
    rows: [knits(4), 'bo bo bo bo', '. .'],
    problems: [
      [
        1,
        0,
        3,
        'placement',
        'Row 2 binds off every live loop, but Hat form finishes by cinching them — remove this bind-off or choose Tube',
      ],
    ],
  },
  {
    name: 'a doily started from no cast-on loops',
    mode: 'round',
    form: 'flat',
    rows: ['yo yo yo yo', knits(4)],
    problems: [
      [
        0,
        0,
        3,
        'placement',
        'Row 1 cannot start a Flat/doily from zero cast-on stitches — add cast-on stitches below it or work at least one cast-on loop',
      ],
    ],
  },
  {
    name: 'a lifted increase at the edge',
    rows: [knits(4), `m1l ${knits(4)}`],
    problems: [
      [
        1,
        0,
        0,
        'placement',
        'Row 2: no bar beside this m1l — it lifts the strand running between two neighbouring stitches, and there is none here',
      ],
    ],
  },
  {
    name: 'a lifted increase between two loops of one kfb',
    rows: [knits(3), 'k kfb k', 'k k m1l k k'],
    problems: [
      [
        2,
        2,
        2,
        'placement',
        'Row 3: no bar beside this m1l — it lifts the strand running between two neighbouring stitches, and there is none here',
      ],
    ],
  },
  {
    name: 'a k2tog joining both loops of one sl2yo',
    rows: [knits(4), 'k sl2yo > k', 'k k2tog k'],
    problems: [
      [
        2,
        1,
        1,
        'placement',
        'Row 3: k2tog cannot work both stitches of one sl2yo into one stitch yet — it can take one of them with a neighbour',
      ],
    ],
  },
  {
    name: 'a ktbl on a loop carrying a yarn over',
    rows: [knits(2), 'sl1yo k', 'ktbl k'],
    problems: [
      [
        2,
        0,
        0,
        'placement',
        'Row 3: ktbl cannot be worked on a stitch that carries a yarn over (a sl1yo) yet — knit, purl, the decreases and the brioche stitches can',
      ],
    ],
  },
  {
    name: 'a third sl1yo on one loop',
    rows: [knits(2), 'sl1yo k', 'sl1yo k', 'sl1yo k'],
    problems: [[3, 0, 0, 'placement', 'Row 4: sl1yo cannot be worked on a stitch that carries two yarn overs yet']],
  },
  {
    name: 'the fabric ending on two yarn overs',
    rows: [knits(2), 'sl1yo k', 'sl1yo k'],
    problems: [
      [
        2,
        0,
        0,
        'placement',
        'Row 3: the fabric cannot end on a stitch that carries two yarn overs — work it with a brk or a knit first',
      ],
    ],
  },
  {
    name: 'brioche: a brk works the loop and its yarn over',
    rows: [knits(2), 'sl1yo k', 'brk k', knits(2)],
    problems: [],
  },
  {
    name: 'stitches the library does not have',
    rows: [knits(3), 'k zzz 9/1_RC k'],
    problems: [
      [1, 1, 1, 'placement', 'Row 2: "zzz" is not a stitch in this library — replace it'],
      [1, 2, 2, 'placement', 'Row 2: "9/1 RC" is not a stitch in this library — replace it'],
      [1, 4, 4, 'under', 'Row 2 leaves 1 loop of row 1 unworked'],
    ],
  },
  {
    name: 'a repeat problem hides every other problem',
    rows: [knits(4), 'k', knits(9)],
    repeatGroups: [repeat({ 0: [1, 3] }, 101)],
    problems: [[0, 0, 3, 'placement', 'Row 1 has repeat multiplier 101 — use a whole number from 2 to 100']],
  },
  {
    name: 'a span on a row the chart does not have',
    rows: [knits(4), knits(4)],
    repeatGroups: [repeat({ 0: [1, 3], 40: [0, 1] }, 2)],
    problems: [[0, 0, 3, 'placement', 'Row 41 has a repeat span, but this chart ends at row 2']],
  },
  {
    name: 'a problem inside an expanded repeat maps back to the span',
    rows: [knits(6), 'k k2tog k'],
    repeatGroups: [repeat({ 1: [1, 2] }, 3)],
    problems: [[1, 1, 2, 'over', 'Row 2 works 2 more loops than row 1 made']],
  },
  {
    name: "loops left unworked after an expanded row map past the row's end",
    rows: ['k k k', knits(4)],
    repeatGroups: [repeat({ 0: [1, 2] }, 3)],
    problems: [[1, 4, 4, 'under', 'Row 2 leaves 1 loop of row 1 unworked']],
  },
];

test('problems of small charts, with their places, severities and English messages', () => {
  for (const c of CASES) {
    const { chart } = chartOf(c.rows, {
      ...(c.mode === undefined ? {} : { mode: c.mode }),
      ...(c.form === undefined ? {} : { form: c.form }),
      ...(c.repeatGroups === undefined ? {} : { repeatGroups: c.repeatGroups }),
    });
    const actual = chart.chartProblems().map((p) => [p.row, p.fromCol, p.toCol, p.severity, p.message]);
    assert.deepEqual(actual, c.problems, c.name);
  }
});

test('a turn row that works more loops than are held counts the missing ones as absent', () => {
  // Row 2 works to the right and holds two loops; row 3, worked back to the left, asks for
  // three: it would start one loop before the list.
  const { chart } = chartOf([knits(4), 'k k TR .', 'TL m1l k2tog k']);
  const problems = chart.chartProblems().map((p) => [p.row, p.fromCol, p.toCol, p.text.key, p.text.count]);
  assert.deepEqual(problems, [
    [2, 1, 1, 'tesk_problems.msg.no_bar', undefined],
    [2, 3, 3, 'tesk_problems.msg.row_over', 1],
  ]);
});

test('problem texts carry their key, parameters and count', () => {
  const { chart } = chartOf([k24, k24, k23]);
  assert.deepEqual(chart.chartProblems()[0]!.text, {
    key: 'tesk_problems.msg.row_under',
    params: { row: 3, prev: 2, count: 1 },
    count: 1,
  });
  assert.throws(() => makeProblem(0, 0, 0, 'over', 'row_over', { row: 1, count: 2 }, 2), {
    message: 'chart problem "tesk_problems.msg.row_over": missing param "prev"',
  });
});

test('English messages: row parameters as course labels, the plural form chosen by the count', () => {
  const cases: [string, Record<string, string | number>, number | undefined, string][] = [
    ['row_over', { row: 4, prev: 3, count: 1 }, 1, 'Row 4 works 1 more loop than row 3 made'],
    ['row_over', { row: 4, prev: 3, count: 2 }, 2, 'Row 4 works 2 more loops than row 3 made'],
    ['row_under', { row: 9, prev: 8, count: 0 }, 0, 'Row 9 leaves 0 loops of row 8 unworked'],
    ['row_under', { row: 1, prev: 0, count: 11 }, 11, 'Row 1 leaves 11 loops of row 0 unworked'],
    [
      'above_full_bind_off',
      { row: 5, below: 4 },
      undefined,
      'Row 5 works above row 4, which binds off every live loop — nothing can sit above a full bind-off',
    ],
    ['repeat_span_invalid', { row: 2, start: 3, end: 1 }, undefined, 'Row 2 has an invalid repeat span 3–1'],
    [
      'unknown_stitch',
      { row: 1, stitch: 'row' },
      undefined,
      'Row 1: "row" is not a stitch in this library — replace it',
    ],
  ];
  for (const [name, params, count, message] of cases) {
    // Read twice: the second read comes from the template already split.
    for (let i = 0; i < 2; i++) assert.equal(makeProblem(0, 0, 0, 'placement', name, params, count).message, message);
  }
});

test('an inconsistent construction fails the computation', () => {
  const { chart } = chartOf([knits(3)]);
  const flatWithForm = Object.create(chart, { roundForm: { value: 'tube' } }) as typeof chart;
  assert.throws(() => computeChartProblems(flatWithForm), { message: 'flat-knitted chart carries a round form' });
  const { chart: round } = chartOf([knits(3)], { mode: 'round' });
  const roundWithout = Object.create(round, { roundForm: { value: null } }) as typeof round;
  assert.throws(() => computeChartProblems(roundWithout), { message: 'round chart has no valid round form' });
});
