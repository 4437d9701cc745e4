import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ImportError, parseInstructions } from './api.ts';
import { describeRow } from './import-test-helpers.ts';
import { importMessage } from './import-strings-en.ts';

interface Case {
  readonly name: string;
  readonly text: string;
  readonly rows: readonly string[];
  readonly warnings?: readonly string[];
}

const CASES: readonly Case[] = [
  {
    name: 'a row with an asterisk repeat',
    text: 'Row 1 (RS): K2, p3, *k1, p1, repeat from *.',
    rows: ['1 RS: knit2 purl3 | *knit1 purl1* | '],
  },
  {
    name: 'a repeat ended by a second asterisk, with a stated count',
    text: 'Row 1: k1, *p2, k2*, k1 (10 sts)',
    rows: ['1: knit1 | *purl2 knit2* | knit1 =10'],
  },
  {
    name: 'a repeat to the last stitches, then the stitches after it',
    text: 'Row 1: *k1, p1; rep from * to last 2 sts, k2',
    rows: ['1:  | *knit1 purl1* | knit2'],
  },
  {
    name: 'number lists with "&", "and" and ranges',
    text: 'Rows 1, 3 & 5: k4\nRows 7 and 9-10: p2',
    rows: ['1: knit4 =4', '3: knit4 =4', '5: knit4 =4', '7: purl2 =2', '9: purl2 =2', '10: purl2 =2'],
    warnings: [
      'Row 2 is not defined; later ones shift down in the chart',
      'Row 4 is not defined; later ones shift down in the chart',
      'Row 6 is not defined; later ones shift down in the chart',
      'Row 8 is not defined; later ones shift down in the chart',
    ],
  },
  {
    name: 'headers whose numbers fail give no row, the rest still parses',
    text: 'Rows 3-1: k4\nRows 1 2: k4\nRow 1: k1',
    rows: ['1: knit1 fill'],
    warnings: ['The range "3-1" runs backwards in "Rows 3-1: k4"', 'Unreadable number "1 2" in "Rows 1 2: k4"'],
  },
  {
    name: 'bare numbers, rounds and a dash inside the list',
    text: '1. k2\n2) p2\nRnds 3-4 - k2\nRound 5 (WS) — k2',
    rows: ['1: knit2 =2', '2: purl2 =2', '3: knit2 =2', '4: knit2 =2', '5 WS: knit2 =2'],
  },
  {
    name: 'repeat references',
    text: 'Row 1: k2, p2\nRow 2: p2, k2\nRow 3: repeat row 1\nRows 5-8: rep rows 1-2\nRow 9 (WS): work row 1',
    rows: [
      '1: knit2 purl2 =4',
      '2: purl2 knit2 =4',
      '3: knit2 purl2 =4',
      '5: knit2 purl2 =4',
      '6: purl2 knit2 =4',
      '7: knit2 purl2 =4',
      '8: purl2 knit2 =4',
      '9 WS: knit2 purl2 =4',
    ],
    warnings: ['Row 4 is not defined; later ones shift down in the chart'],
  },
  {
    name: 'references that run backwards or name an undefined row',
    text: 'Row 1: k2\nRow 2: repeat rows 3-1\nRow 3: same as row 7',
    rows: ['1: knit2 =2'],
    warnings: ['Rows 3–1: the repeat runs backwards', 'Row 3 repeats row 7, which is not defined'],
  },
  {
    name: 'a rule for all following rows of a side',
    text: 'Row 1: k2\nRow 2 and all following WS rows: purl\nRow 7: k2',
    rows: ['1: knit2 =2', '2 WS: purl1 fill', '4 WS: purl1 fill', '6 WS: purl1 fill', '7: knit2 =2'],
    warnings: [
      'Row 3 is not defined; later ones shift down in the chart',
      'Row 5 is not defined; later ones shift down in the chart',
    ],
  },
  {
    name: 'a fill row and a to-end run',
    text: 'Row 1: k4\nRow 2: purl\nRow 3: k to last 3 sts, p3',
    rows: ['1: knit4 =4', '2: purl1 fill', '3: knit1> purl3'],
  },
  {
    name: 'aliases, counts and cable keys',
    text: 'Row 1: k2tog, k2, ssk2, skp, 2/2 lc, 2/2lc, 1/2 RPT, kyok, yfwd, sl1, s2kp',
    rows: ['1: k2tog1 knit2 ssk2 ssk1 2/2 LC1 2/2 LC1 1/2 RPC1 k1yok11 yo1 sl1b1 cdd1 =23'],
  },
  {
    name: 'unknown stitches and a plain m1',
    text: 'Row 1: m1, c4f, k2',
    rows: ['1: m1l1 knit2 =3'],
    warnings: ['Read "m1" as m1l (no direction given)', 'Unrecognized stitch: "c4f"'],
  },
  {
    name: 'phrase rules',
    text: 'Row 1: sl 1, k2tog, psso, sl1 k1 psso, k 2 tog, p1 tbl, sl 1 pwise wyif, yf sl1 yo, br l sl dec, bind off',
    rows: ['1: sk2p1 ssk1 k2tog1 ptbl1 sl1f1 sl1yo1 brlsldec1 bo1 =7'],
  },
  {
    name: 'bracket counts written out, "twice" and "N times" phrases',
    text: 'Row 1: [k1, p1] x 2, (k2tog) 3 times, (p1) twice, k2tog 2 times',
    rows: ['1: knit1 purl1 knit1 purl1 k2tog1 k2tog1 k2tog1 purl1 purl1 k2tog2 =11'],
  },
  {
    name: 'the generator\'s "-WS" form of a stitch without a wrong-side twin',
    text: 'Row 2 (WS): p, sk2p-WS, p, k-WS',
    rows: ['2 WS: purl1 sk2p1 purl1 =3'],
    warnings: ['Unrecognized stitch: "k-WS"'],
  },
  {
    name: 'an empty row and duplicated rows',
    text: 'Row 1: k2\nRow 2: pm, sm\nRow 2: k2',
    rows: ['1: knit2 =2', '2:  =0', '2: knit2 =2'],
    warnings: ['Row 2 has no recognizable stitches', 'Row 2 is defined more than once'],
  },
  {
    name: 'filler words and the trailing count forms',
    text: 'Row 1: knit across, then purl to end — 12 sts.\nRow 2: k12 [12 stitches];',
    rows: ['1: knit1 purl1> =12', '2: knit12 =12'],
  },
  {
    name: 'lines without a header give no row and say so; a cast-on line is known',
    text: 'Cast on 12 stitches.\nRow 1: k12\nBind off.',
    rows: ['1: knit12 =12'],
    warnings: ['Line 3 was not read (no row number): "Bind off."'],
  },
];

for (const c of CASES) {
  test(`parse: ${c.name}`, () => {
    const result = parseInstructions(c.text);
    assert.deepEqual(result.rows.map(describeRow), c.rows);
    assert.deepEqual(
      result.errors.map((w) => w.message),
      c.warnings ?? [],
    );
  });
}

test('the stitch-count choices', () => {
  const cases: [string, number, number, number[], number][] = [
    ['Row 1 (RS): K2, p3, *k1, p1, repeat from *.', 5, 2, [7, 9, 11], 7],
    ['Row 1: knit', 0, 1, [2, 4, 6], 24],
    ['Row 1: k2, 2/2 LC, k2', 8, 0, [8], 8],
    ['Row 1: k2, *p0, rep from *\nRow 2: k1, *2/2 rc, p1*', 1, 5, [6, 11, 16], 6],
  ];
  for (const [text, fixed, unit, first, suggested] of cases) {
    const analysis = parseInstructions(text).repeatAnalysis;
    assert.equal(analysis.fixedStitches, fixed, text);
    assert.equal(analysis.repeatUnitStitches, unit, text);
    assert.deepEqual(analysis.validCounts.slice(0, 3), first, text);
    assert.equal(analysis.suggestedCount, suggested, text);
    assert.ok(analysis.validCounts.every((n) => n <= 1000));
  }
  assert.equal(parseInstructions('Row 1 (RS): K2, p3, *k1, p1, repeat from *.').repeatAnalysis.validCounts.at(-1), 999);
});

test('texts without instructions or without rows fail as a whole', () => {
  assert.throws(
    () => parseInstructions('  \r\n \n'),
    (e: unknown) => {
      return (
        e instanceof ImportError &&
        e.key === 'tesk_import.error.no_instructions' &&
        e.message === 'No instructions to parse'
      );
    },
  );
  assert.throws(
    () => parseInstructions('Cast on 12.\nKnit every row.'),
    (e: unknown) => {
      return e instanceof ImportError && e.message === 'No valid rows or rounds found in instructions';
    },
  );
});

test('warning details keep the raw params; the message names rows', () => {
  const [warning] = parseInstructions('Row 1: k1\nRow 4: k1').errors;
  assert.deepEqual(warning, {
    row: 4,
    token: '2',
    detail: { kind: 'import', text: { key: 'tesk_import.warn.rows_missing', params: { from: 2, to: 3 } } },
    message: 'Rows 2–3 are not defined; later ones shift down in the chart',
  });
  assert.throws(() => importMessage('tesk_import.warn.count_mismatch', { row: 1, produced: 3 }), {
    message: 'import message "tesk_import.warn.count_mismatch": missing param "annotated"',
  });
});
