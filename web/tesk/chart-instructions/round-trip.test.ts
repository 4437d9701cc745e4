import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expandRepeats, type ChartCell, type KnittingMode, type RepeatGroup } from '../chart-model/api.ts';
import { chartOf, knits, repeat } from '../chart-problems/test-charts.ts';
import { STANDARD_STYLE, generateInstructionLines, parseInstructions, type InstructionStyle } from './api.ts';
import { RAW_STYLE } from './instruction-style.ts';
import { applyInstructions } from './apply-instructions.ts';

interface Case {
  readonly name: string;
  readonly rows: readonly string[];
  readonly mode?: KnittingMode;
  readonly repeatGroups?: readonly RepeatGroup[];
}

const CASES: readonly Case[] = [
  { name: 'stocking stitch from the right side', rows: [knits(6), knits(6), knits(6)] },
  { name: 'stocking stitch from the wrong side', rows: [knits(6), knits(6), knits(6)], mode: 'flat-ws-start' },
  { name: 'ribbing with a tail', rows: ['k p k p k p k', 'p k p k p k p', 'k p k p k p k'] },
  { name: 'in the round', rows: ['k p k p', 'k p k p', knits(4), 'p p k k'], mode: 'round' },
  {
    name: 'cables on both sides',
    rows: [knits(8), 'p k k k 2/1_LC > > p', 'k 1/2_RC > > p p k k', 'p 2/2_LC > > > k k p'],
  },
  {
    name: 'decreases and increases, wrong-side rows among them',
    rows: [
      knits(8),
      'k k2tog k k ssk k',
      'k yo k k k k yo k',
      'k m1l k k sk2p k m1r k',
      'k kfb p k k p kfb k',
      knits(10),
    ],
  },
  { name: 'brioche on yarn overs', rows: [knits(4), 'sl1yo k sl1yo k', 'brk k brk k', knits(4)] },
  { name: 'cast on and bind off rows', rows: ['co co co co', knits(4), 'bo bo bo bo'] },
  {
    name: 'a marked repeat comes back written out',
    rows: ['k p k', knits(5), knits(5)],
    repeatGroups: [repeat({ 0: [1, 2] }, 3)],
  },
  { name: 'a flat short row', rows: [knits(10), knits(10), `. . . TL ${knits(6)}`, `. . . . ${knits(6)}`, knits(10)] },
  {
    name: 'a slide mode',
    rows: [knits(4), 'k p k p', knits(4), 'p k p k'],
    mode: 'flat-slide-ws-start',
  },
];

function stitches(row: readonly ChartCell[]): string {
  const cells = row.map((c) => (c.type === 'stitch' ? c.stitchId : c.type === 'continuation' ? '>' : '.'));
  while (cells.at(-1) === '.') cells.pop();
  return cells.join(' ');
}

const STYLES: readonly [string, InstructionStyle][] = [
  ['raw', RAW_STYLE],
  ['standard without collapsing', { ...STANDARD_STYLE, collapseRows: false }],
];

for (const c of CASES) {
  for (const [styleName, style] of STYLES) {
    test(`round trip (${styleName}): ${c.name}`, () => {
      const options = {
        ...(c.mode === undefined ? {} : { mode: c.mode }),
        ...(c.repeatGroups === undefined ? {} : { repeatGroups: c.repeatGroups }),
      };
      const { chart: source } = chartOf(c.rows, options);
      assert.deepEqual(source.chartProblems(), [], 'the source chart can be knitted');
      const text = generateInstructionLines(source, style)
        .map((line) => line.text)
        .join('\n');
      const parsed = parseInstructions(text);
      assert.deepEqual(parsed.errors, [], text);
      const { chart: target } = chartOf([knits(24)]);
      const warnings = applyInstructions(
        parsed.rows,
        parsed.repeatAnalysis.suggestedCount,
        source.knittingMode,
        target,
      );
      assert.deepEqual(warnings, [], text);
      assert.deepEqual(target.cells.map(stitches), expandRepeats(source).rows.map(stitches), text);
    });
  }
}
