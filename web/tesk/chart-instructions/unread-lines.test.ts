// No line of a pasted pattern goes missing without a word: every non-empty line that becomes
// no row is named in a warning by its line number and counted for the dialog's summary, and
// every row read without a stitch (imported as an empty row) has its own warning.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseInstructions, type ParseResult } from './api.ts';

interface Case {
  readonly name: string;
  readonly text: string;
  /** Line numbers (from 1, blank lines counted) read as no row. */
  readonly notRead: readonly number[];
  /** Row numbers read without a stitch. */
  readonly empty: readonly number[];
  readonly rows: number;
}

const CASES: readonly Case[] = [
  {
    name: 'a hat worked in the round, with section titles and prose',
    text: [
      'Brim',
      'Cast on 96 sts. Join to work in the round, being careful not to twist.',
      'Rnd 1: *K2, p2; rep from * around.',
      'Rnds 2-12: Rep Rnd 1.',
      '',
      'Body',
      'Rnds 13-40: Knit.',
      'Crown',
      'Rnd 41: *K6, k2tog; rep from * around. (84 sts)',
      'Rnd 42: Knit.',
      'Break yarn, draw through remaining sts and pull tight.',
    ].join('\n'),
    notRead: [1, 2, 6, 8, 11],
    empty: [],
    rows: 42,
  },
  {
    name: 'a cabled scarf whose repeat is said in words',
    text: [
      'Row 1 (RS): K3, *p2, k2; rep from * to last 3 sts, k3.',
      'Row 2 (WS): P3, *k2, p2; rep from * to last 3 sts, p3.',
      'Row 3: Knit.',
      'Row 4: Purl.',
      'Row 5: K3, *2/2 LC, k2; rep from * to last 3 sts, k3.',
      'Row 6: Purl.',
      'Rep Rows 1-6 once more.',
      'Bind off loosely in pattern.',
    ].join('\r\n'),
    notRead: [7, 8],
    empty: [],
    rows: 6,
  },
  {
    name: 'rows the importer cannot read, and a copy of one',
    text: [
      'Row 1 (RS): K1, p1 across.',
      'Row 2: Knit.',
      'Row 3 (RS): Work in patt as set.',
      'Row 4: Rep Row 3.',
      'Row 5:',
      'Row 6: Knit.',
    ].join('\n'),
    notRead: [],
    empty: [3, 4, 5],
    rows: 6,
  },
  {
    name: 'hostile lines: punctuation, headers without numbers, numbers without separators',
    text: [
      '*****',
      'Row 1: k4',
      'Rows: k2',
      '12',
      '\t  \u00a0',
      'Row 99999999: k1',
      'Rows 5-3: k1',
      '<img src=x onerror=alert(1)>',
      'صف 2: غرز',
      `Row 2: p4 ${'x'.repeat(200)}`,
      'Row 3: k4',
    ].join('\n'),
    notRead: [1, 3, 4, 6, 7, 8, 9],
    empty: [],
    rows: 3,
  },
];

function warningTexts(result: ParseResult): string[] {
  return result.errors.map((w) => w.message);
}

for (const c of CASES) {
  test(`no line dropped in silence: ${c.name}`, () => {
    const result = parseInstructions(c.text);
    const messages = warningTexts(result);
    const lines = c.text.split('\n');
    for (const n of c.notRead) {
      // Named by its number, or (a header whose numbers fail) quoted whole by its warning.
      const line = lines[n - 1]!.trim();
      const mentioned = result.errors.some(
        (w) => w.detail.text.params.number === n || w.detail.text.params.line === line,
      );
      assert.ok(mentioned, `line ${n} "${line}" is in the warnings:\n${messages.join('\n')}`);
    }
    assert.equal(result.linesNotRead, c.notRead.length, messages.join('\n'));
    assert.equal(result.rows.length, c.rows);
    const emptyRows = result.rows
      .filter((r) => r.beforeRepeat.length + r.repeatSection.length + r.afterRepeat.length === 0)
      .map((r) => r.rowNumber);
    assert.deepEqual(emptyRows, c.empty);
    assert.equal(result.emptyRows, c.empty.length);
    for (const row of emptyRows) {
      assert.ok(
        result.errors.some((w) => w.detail.text.key === 'tesk_import.warn.row_empty' && w.row === row),
        `row ${row} read empty has its warning`,
      );
    }
  });
}

test('a line with no row number is quoted with its number, long ones cut', () => {
  const long = `Notes: ${'work the chart as set, '.repeat(10)}`;
  const result = parseInstructions(`Row 1: k2\n\nRep Rows 1-6 once more\n${long}`);
  const messages = warningTexts(result);
  assert.ok(messages.includes('Line 3 was not read (no row number): "Rep Rows 1-6 once more"'), messages.join('\n'));
  const cut = messages.find((m) => m.startsWith('Line 4 was not read'));
  assert.ok(cut !== undefined && cut.endsWith('…"') && cut.length < 140, cut);
});
