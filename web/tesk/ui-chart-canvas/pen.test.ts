// The pens on a real chart and edit history, without a page: a stroke is one undo entry, and
// each tool's cells and its undo.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { realEditHistory } from '../system-edit-history/testing/real-history.ts';
import { Pen, type EraseTarget } from './pen.ts';

function rig(modes: { eraseTarget?: EraseTarget; repeatX?: number; repeatY?: number } = {}) {
  const real = realEditHistory();
  const toolModes = {
    eraseTarget: modes.eraseTarget ?? 'both',
    repeatX: modes.repeatX ?? 8,
    repeatY: modes.repeatY ?? 8,
  };
  const prefs = { activeColor: '#123456' };
  const pen = new Pen({ chartState: real.chart, history: real.edits, toolModes, userPrefs: prefs });
  pen.activeYarnId = real.chart.yarns[0]!.id;
  const row = (r: number, c0: number, c1: number) => {
    const out: string[] = [];
    for (let c = c0; c < c1; c++) {
      const cell = real.chart.getCell(c, r);
      out.push(cell.type === 'stitch' ? `${cell.stitchId}:${cell.yarnId}` : cell.type);
    }
    return out;
  };
  const undoEntries = () => real.history.getUndoStack().length;
  return { ...real, pen, row, undoEntries };
}

test('a Stitch Pen stroke keeps each cell its yarn, is one undo entry and undoes whole', async () => {
  const { chart, edits, pen, row, undoEntries, text } = rig();
  const main = chart.yarns[0]!.id;
  const other = chart.ensureYarnForColor('#abcdef');
  chart.setStitch(2, 3, 'knit', other);
  const before = text();
  pen.activeStitchId = 'purl';
  edits.beginGesture();
  for (const col of [1, 2, 3]) pen.applyAt('stitch-pen', col, 3);
  edits.endGesture();
  assert.deepEqual(row(3, 1, 4), [`purl:${main}`, `purl:${other}`, `purl:${main}`]);
  assert.equal(undoEntries(), 1);
  await edits.undo();
  assert.equal(text(), before);
});

test('the pens at one cell, each undone to the chart before it', async () => {
  const cases: Array<{
    what: string;
    modes?: { eraseTarget?: EraseTarget; repeatX?: number; repeatY?: number };
    tool: string;
    stitch?: string;
    at: [number, number];
    expect: Array<[number, number, number, string[]]>;
  }> = [
    {
      what: 'a cable laid by the Stitch Pen',
      tool: 'stitch-pen',
      stitch: '2/2 LC',
      at: [1, 0],
      expect: [[0, 0, 6, ['knit', '2/2 LC', 'continuation', 'continuation', 'continuation', 'purl']]],
    },
    {
      what: 'the Repeat Pen on its lattice',
      modes: { repeatX: 3, repeatY: 2 },
      tool: 'repeat-pen',
      stitch: 'purl',
      at: [4, 2],
      expect: [
        [0, 0, 6, ['knit', 'purl', 'knit', 'knit', 'purl', 'purl']],
        [1, 0, 3, ['knit', 'knit', 'knit']],
      ],
    },
    {
      what: 'no stitch erases',
      tool: 'stitch-pen',
      stitch: 'no-stitch',
      at: [0, 0],
      expect: [[0, 0, 2, ['no-stitch', 'knit']]],
    },
    {
      what: 'the Eraser on stitches makes knit',
      modes: { eraseTarget: 'stitches' },
      tool: 'erase',
      at: [5, 0],
      expect: [[0, 4, 6, ['knit', 'knit']]],
    },
  ];
  for (const c of cases) {
    const { chart, edits, pen, row, text } = rig(c.modes);
    chart.setStitch(5, 0, 'purl', chart.yarns[0]!.id);
    const before = text();
    if (c.stitch !== undefined) pen.activeStitchId = c.stitch;
    edits.beginGesture();
    pen.applyAt(c.tool, ...c.at);
    edits.endGesture();
    for (const [r, c0, c1, stitches] of c.expect) {
      assert.deepEqual(
        row(r, c0, c1).map((cell) => cell.split(':')[0]),
        stitches,
        `${c.what}, row ${r}`,
      );
    }
    await edits.undo();
    assert.equal(text(), before, c.what);
  }
});

test('the Color Pen recolours a whole cable; the active yarn follows the preferred colour', async () => {
  const { chart, edits, pen, row, undoEntries } = rig();
  chart.placeCable(0, 1, '1/1 RC', chart.yarns[0]!.id);
  pen.ensureActiveYarnResolved();
  const added = chart.yarns.find((yarn) => yarn.color === '#123456')!.id;
  assert.equal(pen.activeYarnId, added);
  assert.equal(undoEntries(), 1, 'the new yarn is an entry of its own');
  edits.beginGesture();
  pen.applyAt('color-pen', 1, 1);
  edits.endGesture();
  assert.deepEqual(row(1, 0, 2), [`1/1 RC:${added}`, 'continuation']);
  assert.throws(() => pen.placeStitchAt(0, 0, { stitchId: 'nonsense', yarnId: added }), {
    message: 'Unknown stitch: nonsense',
  });
});
