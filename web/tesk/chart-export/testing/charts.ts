// Charts for the export tests and benchmarks, made through the chart state.
import { TeskChartStateImpl, stitchCell, type StitchCell } from '../../chart-model/api.ts';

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

/** A chart of several stitches in two yarns, as a knitter would draw it. */
export function patternedChart(cols: number, rows: number): TeskChartStateImpl {
  const chart = testChart();
  chart.addYarn({ name: 'Contrast', color: '#3366cc' });
  const [main, contrast] = chart.yarns.map((yarn) => yarn.id);
  const stitches = ['knit', 'purl', 'k2tog', 'yo', 'ssk', 'purl'];
  // Shared cells, as the chart state itself keeps them: a full chart is millions of cells.
  const cells = new Map<string, StitchCell>();
  const cellOf = (stitch: string, yarn: string) => {
    const key = `${stitch}|${yarn}`;
    let cell = cells.get(key);
    if (cell === undefined) cells.set(key, (cell = stitchCell(stitch, yarn)));
    return cell;
  };
  chart.replaceContents({
    cells: Array.from({ length: rows }, (_, row) =>
      Array.from({ length: cols }, (_, col) =>
        cellOf(stitches[(col + row) % stitches.length]!, (col >> 2) % 2 === 0 ? main! : contrast!),
      ),
    ),
    castOnWidth: cols,
    knittingMode: chart.knittingMode,
    roundForm: null,
    gauge: chart.gauge,
    yarns: chart.yarns,
    repeatGroups: [],
    meta: chart.meta,
  });
  return chart;
}
