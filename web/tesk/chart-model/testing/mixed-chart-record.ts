// A small chart record that reaches most of the model's corners at once: a built-in cable, a
// custom two-wide stitch and its continuation, trailing empty cells, a repeat group and a
// thumbnail, in the given mode. `wideContinuation` is where the custom stitch's second cell
// points (its own anchor by default; elsewhere to make it dangle).
import type { KnittingMode, RoundForm } from '../chart-types.ts';
import type { TeskChartStateImpl } from '../chart-state.ts';

export function mixedChartRecord(
  mode: KnittingMode,
  form: RoundForm | null,
  wideContinuation: [number, number] = [0, 1],
): Record<string, unknown> {
  return {
    version: 5,
    meta: { title: 'Mixed', createdAt: '2024-01-01T00:00:00.000Z' },
    thumbnail: 'data:image/png;base64,AAAA',
    customStitches: [
      {
        id: 'wide-bobble',
        name: 'Wide bobble',
        abbreviation: 'WB',
        symbol: 'W',
        category: 'basic',
        stitchesConsumed: 2,
        stitchesProduced: 2,
        width: 2,
        mirrorStitch: null,
        wrongSideStitch: null,
        rsInstruction: 'wb',
        wsInstruction: 'wb',
      },
    ],
    castOnWidth: 8,
    gauge: { stitchesPerUnit: 22, rowsPerUnit: 30, unit: 'cm' },
    rows: [
      [{ s: 'knit', y: 'id_1' }, { s: 'purl', y: 'id_2' }, { s: '2/2 LC', y: 'id_1' }, { c: [2, 0] }, { c: [2, 0] }],
      [{ s: 'wide-bobble', y: 'id_2' }, { c: wideContinuation }, { s: 'knit', y: 'id_1' }, {}, {}],
      [{}, { s: 'purl', y: 'id_1' }],
    ],
    yarns: [
      { id: 'id_1', name: 'Main', color: '#ff845c' },
      { id: 'id_2', name: 'Contrast', color: '#3366cc' },
    ],
    repeatGroups: [{ id: 'id_7', rows: { '0': { startCol: 0, endCol: 2 } }, repeatCount: 3 }],
    knittingMode: mode,
    ...(form === null ? {} : { roundForm: form }),
  };
}

/** What a chart holds, as everyone outside it reads it: for comparing two charts whole. */
export function chartContents(chart: TeskChartStateImpl) {
  return {
    record: chart.serializeJson(),
    cells: chart.cells.map((row) => [...row]),
    multiplier: chart.repeatMultiplier,
    library: [...chart.stitchLibrary.keys()].sort(),
    thumbnail: chart.thumbnail,
    groups: chart.repeatGroups,
  };
}
