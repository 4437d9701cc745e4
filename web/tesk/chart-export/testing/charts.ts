// Charts for the export tests and benchmarks, made through the chart state.
import { TeskChartStateImpl, stitchCell } from '../../chart-model/api.ts';

/** A chart of knits in one yarn ("Yarn A"), flat, 5 x 7 sts per inch; 24 x 32 by default. */
export function testChart(size?: { castOnWidth: number; numRows: number }): TeskChartStateImpl {
  const chart = new TeskChartStateImpl({ now: () => new Date('2025-01-01T00:00:00Z'), warn: () => {} });
  if (size === undefined) return chart;
  const yarn = chart.yarns[0]!.id;
  const knit = stitchCell('knit', yarn);
  chart.replaceContents({
    cells: Array.from({ length: size.numRows }, () => new Array(size.castOnWidth).fill(knit)),
    castOnWidth: size.castOnWidth,
    knittingMode: chart.knittingMode,
    roundForm: null,
    gauge: chart.gauge,
    yarns: chart.yarns,
    repeatGroups: [],
    meta: chart.meta,
  });
  return chart;
}

/** A chart of several stitches, yarns and a repeat, as a knitter would draw it. */
export function patternedChart(cols: number, rows: number): TeskChartStateImpl {
  const chart = testChart({ castOnWidth: cols, numRows: rows });
  const main = chart.yarns[0]!.id;
  const contrast = chart.addYarn({ name: 'Contrast', color: '#3366cc' });
  const stitches = ['knit', 'purl', 'k2tog', 'yo', 'ssk', 'purl'];
  for (let row = 0; row < rows; row++) {
    for (let col = 0; col < cols; col++) {
      chart.setStitch(col, row, stitches[(col + row) % stitches.length]!, (col >> 2) % 2 === 0 ? main : contrast);
    }
  }
  return chart;
}
