// Pasted text is outside input: whatever it holds, reading it ends with at most 2000 rows of
// at most 1000 stitches and says what was left out. A matcher that backtracks over a line
// would make these cases run for minutes instead of milliseconds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { knits, chartOf } from '../chart-problems/test-charts.ts';
import { ImportError, parseInstructions } from './api.ts';
import { applyInstructions } from './apply-instructions.ts';
import { type ParsedRow } from './parsed-row.ts';

const MB = 1 << 20;

/** Pseudo-random characters the importer reads something into: stitches, counts, brackets,
 *  asterisks, separators and blanks. */
function garbage(length: number, seed: number): string {
  const alphabet = 'kp12x03()[]*,;:.-–&  sltogyo';
  const chars: string[] = [];
  let x = seed;
  for (let i = 0; i < length; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 1;
    chars.push(alphabet[x % alphabet.length]!);
  }
  return chars.join('');
}

function stitches(row: ParsedRow): number {
  let total = 0;
  for (const run of [...row.beforeRepeat, ...row.repeatSection, ...row.afterRepeat]) total += run.count;
  return total;
}

interface Case {
  readonly name: string;
  readonly text: string;
  readonly rows: number;
  /** Messages that must be among the warnings. */
  readonly messages: readonly string[];
  /** The widest row's stitches, when the case is about width. */
  readonly widest?: number;
}

const row1 = 'Row 1: k2\n';
const ones = '1'.repeat(30000);

const CASES: readonly Case[] = [
  {
    name: 'a megabyte line of garbage',
    text: row1 + garbage(MB, 1),
    rows: 1,
    messages: ['Line 2 is too long to read'],
  },
  {
    name: 'a megabyte of garbage in row-long lines',
    text: garbage(MB, 2).replace(/(.{300})/g, 'Rows 1-2: $1\n'),
    rows: 2000,
    messages: ['Only the first 2000 rows are read'],
  },
  {
    name: 'long runs of blanks in headers and bodies',
    text: `Row 1:${' '.repeat(30000)}k1, p1\n${`Rows 2${' \t'.repeat(15000)}x\n`.repeat(30)}Row 3 ${'\u00a0'.repeat(30000)}: k2`,
    rows: 2,
    messages: [],
  },
  {
    name: 'long runs of digits in headers, counts and stitches',
    text: `${ones}. k1\nRows ${'1 '.repeat(15000)}: k1\nRow 2: k${'9'.repeat(30000)}\nRow 3: k1 ${'4'.repeat(30000)} sts`,
    rows: 2,
    messages: [`Unreadable number "${ones}" in "${ones}. k1"`, `Unrecognized stitch: "k${'9'.repeat(30000)}"`],
  },
  {
    name: 'long runs of brackets',
    text: `${row1}Row 2: ${'['.repeat(15000)}k1${']'.repeat(15000)} x 3\nRow 3: ${'(k1) '.repeat(6000)}\nRow 4: k1${'] x 9'.repeat(6000)}`,
    rows: 4,
    messages: ['Row 2 has no recognizable stitches'],
  },
  {
    name: 'long runs of asterisks',
    text: `${row1}Row 2: ${'*'.repeat(32000)}\nRow 3: ${'*k1, '.repeat(6000)}`,
    rows: 3,
    messages: ['Row 2 has no recognizable stitches'],
  },
  {
    name: 'huge ranges, and numbers of more than seven digits',
    text: `${row1}Rows 2-9999999: k1\nRows 3-12345678: p1`,
    rows: 2000,
    messages: ['Only the first 2000 rows are read', 'Unreadable number "3-12345678" in "Rows 3-12345678: p1"'],
  },
  {
    name: 'a rule for all following rows up to a far row, and a far repeat reference',
    text: `${row1}Row 2 and all following WS rows: p\nRows 3-9999999: rep row 1`,
    rows: 2000,
    messages: ['Only the first 2000 rows are read'],
  },
  {
    name: 'huge counts and multipliers',
    text: [
      'Row 1: k9999999',
      'Row 2: [k1, p1] x 9999999',
      'Row 3: [[[k1] x 1000] x 1000] x 1000',
      'Row 4: k1 1000 times 1000 times 1000 times',
      'Row 5: k2tog, *k1, p1* (9999999 sts)',
      'Row 6: k12345678',
    ].join('\n'),
    rows: 6,
    widest: 1000,
    messages: [
      'Row 1 is wider than 1000 stitches; the rest is left out',
      'Row 2 is wider than 1000 stitches; the rest is left out',
      'Row 4 is wider than 1000 stitches; the rest is left out',
      'Row 5 is wider than 1000 stitches; the rest is left out',
      'Unrecognized stitch: "k12345678"',
    ],
  },
  {
    name: 'a row of many thousand one-stitch tokens',
    text: `Row 1: ${'k1, '.repeat(8000)}`,
    rows: 1,
    widest: 1000,
    messages: ['Row 1 is wider than 1000 stitches; the rest is left out'],
  },
  {
    name: 'zero-width repeats',
    text: 'Row 1: k2, *p0, rep from *\nRow 2: k2, *k0*\nRow 3: [k0] x 9999999',
    rows: 3,
    messages: [],
  },
  {
    name: 'thousands of repeated headers',
    text: 'Row 1: k1\n'.repeat(5000) + 'Rows 1-2000: p1\n'.repeat(50),
    rows: 2000,
    messages: ['Only the first 2000 rows are read', 'Row 1 is defined more than once'],
  },
];

for (const c of CASES) {
  test(`hostile text: ${c.name}`, () => {
    const result = parseInstructions(c.text);
    assert.equal(result.rows.length, c.rows);
    const messages = result.errors.map((w) => w.message);
    for (const message of c.messages) assert.ok(messages.includes(message), `missing "${message.slice(0, 80)}"`);
    // Each bound is said once.
    assert.ok(messages.filter((m) => m === 'Only the first 2000 rows are read').length <= 1);
    const widest = Math.max(...result.rows.map(stitches));
    assert.ok(widest <= 1000, `a row of ${widest} stitches`);
    if (c.widest !== undefined) assert.equal(widest, c.widest);
    const { validCounts, suggestedCount } = result.repeatAnalysis;
    assert.ok(validCounts.length <= 1000 && validCounts.every((n) => n >= 1 && n <= 1000));
    assert.ok(Number.isInteger(suggestedCount));
  });
}

test('hostile text: what is read can always be applied, within the chart limits', () => {
  const texts = [
    'Row 1: k2, *p0, rep from *\nRow 2: k2, *k0*',
    'Row 1: k9999999\nRow 2: *k1, p1* (9999999 sts)\nRow 3: [k1, p1] x 9999999',
    garbage(MB / 4, 3).replace(/(.{300})/g, 'Rows 1-2: $1\n'),
  ];
  for (const text of texts) {
    const { rows, repeatAnalysis } = parseInstructions(text);
    const { chart } = chartOf([knits(3)]);
    const warnings = applyInstructions(rows, repeatAnalysis.suggestedCount, 'flat-rs-start', chart);
    assert.equal(chart.numRows, rows.length);
    for (let r = 0; r < chart.numRows; r++) assert.ok(chart.getRowWidth(r) <= 1000);
    if (text.startsWith('Row 1: k2, *p0')) {
      assert.deepEqual(
        warnings.filter((w) => w.detail.kind === 'import').map((w) => w.message),
        ['Repeat section has 0 stitch width', 'Repeat section has 0 stitch width'],
      );
    }
  }
});

test('a pasted text over 2 MiB is refused with a sentence before anything is read', () => {
  const text = 'Rows 1 and all following RS rows: k1, p1\n'.repeat((10 * MB) / 41);
  assert.throws(
    () => parseInstructions(text),
    (error: unknown) =>
      error instanceof ImportError &&
      error.key === 'tesk_import.error.text_too_long' &&
      error.message ===
        'The text is longer than 2 MiB, more than any pattern holds; nothing was read. Paste the rows in parts.',
  );
});

test('"all following rows" rules repeated to the size limit fill each row once', () => {
  const rule = 'Rows 1 and all following RS rows: k1, p1\n';
  const text = 'Row 1: k2\nRow 1999: k2\n' + rule.repeat(Math.floor((2 * MB - 40) / rule.length));
  const parsed = parseInstructions(text);
  assert.equal(parsed.rows.length, 1000);
  assert.deepEqual(
    parsed.rows.slice(0, 3).map((row) => row.rowNumber),
    [1, 3, 5],
  );
  // Rules of both parities and many bases, against the plain reading: each rule fills its
  // parity from its base up to the largest row known when it comes.
  const bases = [2, 7, 1500, 3, ...Array.from({ length: 300 }, (_, k) => 1 + ((k * 389) % 1200))];
  const text2 = ['Row 10: k2', ...bases.map((base) => `Rows ${base} and all following RS rows: k1, p1`)].join('\n');
  const expected = [10];
  const present = new Set(expected);
  fill: for (const base of bases) {
    const largest = Math.max(base, ...expected);
    for (let n = base; n <= largest; n += 2) {
      if (present.has(n)) continue;
      if (expected.length === 2000) break fill;
      present.add(n);
      expected.push(n);
    }
  }
  const numbers = parseInstructions(text2).rows.map((row) => row.rowNumber);
  assert.deepEqual(
    numbers,
    [...expected].sort((a, b) => a - b),
  );
});

test('warnings past the first 200 are counted in a last "…and N more"', () => {
  const words = 'Rows 1-2000: ' + 'zq '.repeat(10000) + '\n';
  const parsed = parseInstructions(words + 'Row 2001: qz\n'.repeat(20000));
  assert.equal(parsed.errors.length, 202);
  assert.ok(parsed.errors.some((warning) => warning.message === 'Only the first 2000 rows are read'));
  const last = parsed.errors.at(-1)!;
  assert.match(last.message, /^…and \d+ more$/);
  const counted = Number(/\d+/.exec(last.message)![0]);
  // Each row warns of each unknown word and of having no stitch at all.
  assert.equal(counted + 200, 2000 * 10001, 'every left-out warning is counted');
});
