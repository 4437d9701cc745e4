// The chart the export benches measure: in the open page, `cols` x `rows` cells of six stitches
// in two yarns, equal cells shared as the chart's own reader shares them.
import type { Page } from 'playwright-core';

export function fillMixedChart(page: Page, cols: number, rows: number): Promise<void> {
  return page.evaluate(
    ({ cols, rows }) => {
      const chart = (globalThis as any).__chart();
      chart.addYarn({ name: 'Contrast', color: '#3366cc' });
      const [a, b] = chart.yarns.map((y: { id: string }) => y.id);
      const stitches = ['knit', 'purl', 'k2tog', 'yo', 'ssk', 'purl'];
      const cells = new Map<string, object>();
      const cell = (s: string, y: string) => {
        const key = `${s}|${y}`;
        if (!cells.has(key)) cells.set(key, { type: 'stitch', stitchId: s, yarnId: y });
        return cells.get(key);
      };
      chart.replaceContents({
        cells: Array.from({ length: rows }, (_, r) =>
          Array.from({ length: cols }, (_, c) => cell(stitches[(c + r) % 6]!, (c >> 2) % 2 ? b : a)),
        ),
        castOnWidth: cols,
        knittingMode: chart.knittingMode,
        roundForm: null,
        gauge: chart.gauge,
        yarns: chart.yarns,
        repeatGroups: [],
        meta: chart.meta,
      });
    },
    { cols, rows },
  );
}
