import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { KnittingMode, RepeatGroup, RoundForm } from '../chart-model/api.ts';
import { chartOf, knits, repeat } from '../chart-problems/test-charts.ts';
import {
  INSTRUCTION_PRESETS,
  STANDARD_STYLE,
  createInstructionsGenerator,
  generateInstructionLines,
  writeInstructionsInSlices,
  type InstructionStyle,
} from './api.ts';
import { COMPACT_STYLE, RAW_STYLE } from './instruction-style.ts';

interface Case {
  readonly name: string;
  readonly rows: readonly string[];
  readonly mode?: KnittingMode;
  readonly form?: RoundForm;
  readonly repeatGroups?: readonly RepeatGroup[];
  readonly style?: Partial<InstructionStyle>;
  readonly lines: readonly string[];
}

const row6 = (text: string) => [text];
const bracket: Partial<InstructionStyle> = { repeatSyntax: 'bracket' };
const bare: Partial<InstructionStyle> = { castOnProse: false, stitchCounts: 'none' };

const CASES: readonly Case[] = [
  {
    name: 'four knit rows, standard',
    rows: [knits(4), knits(4), knits(4), knits(4)],
    lines: ['CO 4 sts', 'Row 1 (RS): knit (4 sts)', 'Row 2 (WS): purl (4 sts)', 'Repeat Rows 1–2 2 times total.'],
  },
  {
    name: 'four knit rows, raw',
    rows: [knits(4), knits(4), knits(4), knits(4)],
    style: RAW_STYLE,
    lines: ['Row 1 (RS): k4', 'Row 2 (WS): p4', 'Row 3 (RS): k4', 'Row 4 (WS): p4'],
  },
  {
    name: 'ribbing to the end (worked from the right)',
    rows: row6('p k p k p k'),
    style: bare,
    lines: ['Row 1 (RS): *k, p; rep from * to end'],
  },
  {
    name: 'ribbing to the last stitch',
    rows: row6('k p k p k'),
    style: bare,
    lines: ['Row 1 (RS): *k, p; rep from * to last 1 st, k'],
  },
  {
    name: 'ribbing in brackets',
    rows: row6('p k p k p k'),
    style: { ...bare, ...bracket },
    lines: ['Row 1 (RS): [k, p] 3 times'],
  },
  {
    name: 'ribbing in brackets with a stitch after',
    rows: row6('k p k p k'),
    style: { ...bare, ...bracket },
    lines: ['Row 1 (RS): [k, p] 2 times, k'],
  },
  {
    name: 'ribbing whose tail is no prefix of the unit',
    rows: row6('p p k p k'),
    style: bare,
    lines: ['Row 1 (RS): [k, p] 2 times, p'],
  },
  {
    name: 'six knits never repeat as a unit of one stitch',
    rows: row6(knits(6)),
    style: { ...bare, wholeRowShorthand: false },
    lines: ['Row 1 (RS): k6'],
  },
  {
    name: 'decreases grouped',
    rows: [knits(6), 'k2tog k2tog k2tog'],
    style: bare,
    lines: ['Row 1 (RS): knit', 'Row 2 (WS): [p2tog] 3 times'],
  },
  {
    name: 'decreases written out without grouping',
    rows: row6('k2tog k2tog k2tog'),
    style: { ...bare, groupCompound: false },
    lines: ['Row 1 (RS): k2tog, k2tog, k2tog'],
  },
  {
    name: 'three identical rounds',
    rows: [knits(24), knits(24), knits(24)],
    mode: 'round',
    lines: ['CO 24 sts, join to work in the round', 'Rounds 1–3: knit (24 sts)'],
  },
  {
    name: 'rounds labelled "Rnd"',
    rows: ['k p', 'k k'],
    mode: 'round',
    style: { roundLabel: 'rnd' },
    lines: ['CO 2 sts, join to work in the rnd', 'Rnd 1: p, k (2 sts)', 'Rnd 2: knit (2 sts)'],
  },
  {
    name: 'a wrong-side stitch without a twin',
    rows: [knits(5), 'k sk2p k'],
    style: bare,
    lines: ['Row 1 (RS): knit', 'Row 2 (WS): p, sk2p-WS, p'],
  },
  {
    name: 'wrong-side twins, cables included',
    rows: ['k k k k 2/1_LC > > k', 'p k 2/1_LC > > k k k'],
    style: bare,
    lines: ['Row 1 (RS): k, 2/1 LC, k4', 'Row 2 (WS): k, p, 1/2 LC, p3'],
  },
  {
    name: 'longhand on both sides',
    rows: ['k k k', 'k2tog k'],
    style: { ...bare, longhand: true, wholeRowShorthand: false },
    lines: ['Row 1 (RS): knit 3', 'Row 2 (WS): purl 2 together, purl'],
  },
  {
    name: 'brioche on plain loops written as its plain equivalent',
    rows: [knits(4), 'brk brk brk brk', 'brk2 > brk2 >'],
    style: bare,
    lines: ['Row 1 (RS): knit', 'Row 2 (WS): purl', 'Row 3 (RS): [k2] 2 times'],
  },
  {
    name: 'brioche on yarn overs stays brioche',
    rows: [knits(4), 'sl1yo k sl1yo k', 'brk k brk k'],
    style: bare,
    lines: ['Row 1 (RS): knit', 'Row 2 (WS): *sl1yo, p; rep from * to end', 'Row 3 (RS): *k, brk; rep from * to end'],
  },
  {
    name: 'counts on change only, after a cast-on prose row',
    rows: ['co co co', knits(3), 'k2tog k'],
    style: COMPACT_STYLE,
    lines: ['Row 1 (RS): CO 3 sts', 'Row 2 (WS): purl', 'Row 3 (RS): k, k2tog (2 sts)'],
  },
  {
    name: 'bind-off row in prose, capitalized',
    rows: [knits(3), 'bo bo bo'],
    style: { capitalize: true },
    lines: ['CO 3 sts', 'Row 1 (RS): Knit (3 sts)', 'Row 2 (WS): BO all sts'],
  },
  {
    name: 'capitalized rows that open with a repeat mark or a bracket',
    rows: [knits(4), 'sl1yo k sl1yo k', 'k p p k'],
    repeatGroups: [repeat({ 2: [1, 3] }, 2)],
    style: { ...bare, capitalize: true },
    lines: ['Row 1 (RS): Knit', 'Row 2 (WS): *Sl1yo, p; rep from * to end', 'Row 3 (RS): K, [p2] 2 times, k'],
  },
  {
    name: 'capitalized bracket syntax: the first letter inside the bracket',
    rows: [knits(4), 'p k p k'],
    style: { ...bare, ...bracket, capitalize: true },
    lines: ['Row 1 (RS): Knit', 'Row 2 (WS): [K, p] 2 times'],
  },
  {
    name: 'an empty row and the slide of a slide mode',
    rows: [knits(2), '', knits(2), knits(2)],
    mode: 'flat-slide-rs-start',
    style: { collapseRows: false },
    lines: [
      'CO 2 sts',
      'Row 1 (RS): knit, slide (2 sts)',
      'Row 2 (RS):  (0 sts)',
      'Row 3 (WS): purl, slide (2 sts)',
      'Row 4 (WS): purl (2 sts)',
    ],
  },
  {
    name: 'a marked repeat written in brackets with its count',
    rows: ['k p p k'],
    repeatGroups: [repeat({ 0: [1, 3] }, 3)],
    lines: ['CO 8 sts', 'Row 1 (RS): k, [p2] 3 times, k (8 sts)'],
  },
  {
    name: 'a repeat group that returns written out in the next row',
    rows: ['k p k', 'p k k k p'],
    repeatGroups: [repeat({ 0: [1, 2] }, 3)],
    style: { stitchCounts: 'none' },
    lines: ['CO 5 sts', 'Row 1 (RS): k, [p] 3 times, k', 'Row 2 (WS): k, p3, k'],
  },
  {
    name: 'a hat ends with its finishing line in lower case',
    rows: [knits(4), 'k2tog k2tog'],
    mode: 'round',
    form: 'hat',
    lines: [
      'CO 4 sts, join to work in the round',
      'Round 1: knit (4 sts)',
      'Round 2: [k2tog] 2 times (2 sts)',
      'cut yarn, thread tail through remaining stitches twice, pull tight, and secure.',
    ],
  },
  {
    name: 'lettered short rows in the round never merge',
    rows: [knits(4), 'TL k k k', 'k k TR .', knits(3), knits(4)],
    mode: 'round',
    style: { stitchCounts: 'none' },
    lines: [
      'CO 4 sts, join to work in the round',
      'Round 1: knit',
      'Row 2a (RS): k3, turn',
      'Row 2b (WS): p2, turn',
      'Row 2c (RS): knit',
      'Round 3: knit',
    ],
  },
  {
    name: 'header styles and ranges',
    rows: [knits(2), knits(2), 'k p', 'k p', 'k p'],
    mode: 'flat-rs-start',
    style: { headerStyle: 'number', stitchCounts: 'none', castOnProse: false },
    lines: ['1: knit', '2: purl', '3: p, k', '4: p, k', '5: p, k'],
  },
  {
    name: 'a range of equal rows',
    rows: ['k', 'k', 'k', 'k', 'k'],
    mode: 'round',
    style: { stitchCounts: 'none', castOnProse: false },
    lines: ['Rounds 1–5: knit'],
  },
];

for (const c of CASES) {
  test(`instructions: ${c.name}`, () => {
    const { chart } = chartOf(c.rows, {
      ...(c.mode === undefined ? {} : { mode: c.mode }),
      ...(c.form === undefined ? {} : { form: c.form }),
      ...(c.repeatGroups === undefined ? {} : { repeatGroups: c.repeatGroups }),
    });
    const style = { ...STANDARD_STYLE, ...c.style };
    const lines = generateInstructionLines(chart, style);
    assert.deepEqual(
      lines.map((l) => l.text),
      c.lines,
    );
    assert.deepEqual(
      lines.map((l) => l.row),
      c.lines.map((_, i) => i + 1),
    );
  });
}

test('the hat line stays as written when capitalizing, and every preset writes it', () => {
  const { chart } = chartOf([knits(2)], { mode: 'round', form: 'hat' });
  for (const preset of INSTRUCTION_PRESETS) {
    const last = generateInstructionLines(chart, preset.style).at(-1)!.text;
    assert.equal(last, 'cut yarn, thread tail through remaining stitches twice, pull tight, and secure.');
  }
  const capitalized = generateInstructionLines(chart, { ...STANDARD_STYLE, capitalize: true }).at(-1)!.text;
  assert.equal(capitalized, 'Cut yarn, thread tail through remaining stitches twice, pull tight, and secure.');
});

test('a chart whose mode and round form disagree is refused', () => {
  const { chart } = chartOf([knits(2)]);
  const flatWithForm = Object.create(chart, { roundForm: { value: 'tube' } }) as typeof chart;
  assert.throws(() => generateInstructionLines(flatWithForm), {
    message: 'flat-knitted instructions carry a round form',
  });
  const { chart: round } = chartOf([knits(2)], { mode: 'round' });
  const roundWithout = Object.create(round, { roundForm: { value: 'cone' } }) as typeof round;
  assert.throws(() => generateInstructionLines(roundWithout), {
    message: 'round instructions require a valid round form',
  });
});

test('a plain equivalent must divide its brioche stitch and be in the library', () => {
  const { chart } = chartOf([knits(2), 'brk brk']);
  const library = new Map(chart.stitchLibrary);
  library.set('brk', { ...library.get('brk')!, plainStitch: 'k2tog' });
  const uneven = Object.create(chart, { stitchLibrary: { value: library } }) as typeof chart;
  assert.throws(() => generateInstructionLines(uneven), { message: 'brk is not a whole number of k2tog' });
  library.set('brk', { ...library.get('brk')!, plainStitch: 'nosuch' });
  assert.throws(() => generateInstructionLines(uneven), {
    message: 'brk: its plain stitch nosuch is not in the library',
  });
});

test('the chart-state hook defaults to the standard preset and is kept until the chart changes', () => {
  const generate = createInstructionsGenerator();
  const { chart } = chartOf([knits(4), knits(4)]);
  const first = generate(chart);
  assert.deepEqual(first, generateInstructionLines(chart, STANDARD_STYLE));
  assert.equal(generate(chart, { ...STANDARD_STYLE }), first);
  assert.notEqual(generate(chart, RAW_STYLE), first);
  chart.setStitch(0, 1, 'purl', chart.yarns[0]!.id);
  const changed = generate(chart) as readonly { text: string }[];
  assert.notEqual(changed, first);
  assert.equal(changed[2]!.text, 'Row 2 (WS): k, p3 (4 sts)');
});

test('the presets in order', () => {
  assert.deepEqual(
    INSTRUCTION_PRESETS.map((p) => [p.id, p.label]),
    [
      ['standard', 'Standard'],
      ['compact', 'Compact'],
      ['raw', 'Raw'],
    ],
  );
});

test('instructions written in slices equal the whole run, are kept for the hook, and stop when superseded', async () => {
  const { chart } = chartOf([knits(6), 'k2tog k k yo k k', knits(6), 'k yo k k ssk k', knits(6), knits(6)]);
  const generate = createInstructionsGenerator();
  let pauses = 0;
  // A clock that runs out on every step, so every row is its own slice.
  let clock = 0;
  const writing = { pause: async () => void pauses++, sliceMs: 1, now: () => (clock += 1) };
  for (const { style } of INSTRUCTION_PRESETS) {
    const sliced = await writeInstructionsInSlices(chart, style, writing);
    assert.deepEqual(sliced, generateInstructionLines(chart, style));
    assert.equal(generate(chart, style), sliced);
  }
  assert.ok(pauses >= 12);

  // An edit between slices: the run answers null and the next one writes the edited chart.
  let edited = false;
  const edit = {
    ...writing,
    pause: async () => {
      if (!edited) chart.setStitch(0, 2, 'purl', chart.yarns[0]!.id);
      edited = true;
    },
  };
  const numbered: InstructionStyle = { ...RAW_STYLE, headerStyle: 'number' };
  assert.equal(await writeInstructionsInSlices(chart, numbered, edit), null);
  const fresh = await writeInstructionsInSlices(chart, numbered, writing);
  assert.deepEqual(fresh, generateInstructionLines(chart, numbered));
  assert.equal(fresh![2]!.text, '3: k5, p');

  const aborted = new AbortController();
  aborted.abort();
  chart.setStitch(1, 2, 'purl', chart.yarns[0]!.id);
  assert.equal(await writeInstructionsInSlices(chart, COMPACT_STYLE, { ...writing, signal: aborted.signal }), null);
});
