// A method of the panel benches' page-side helper object: build(cols, rows) fills the chart
// with a mix of stitches in two yarns, the full 1000 x 2000 chart of the benches.
export const BUILD_CHART = `build(cols, rows) {
    const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
    const yarns = [chart.yarns[0].id, chart.addYarn({ name: 'B', color: '#2b4c7e' })];
    const mix = ['knit', 'purl', 'knit', 'k2tog', 'yo', 'knit', 'ssk', 'purl'];
    chart.batch(() => {
      chart.resize({ castOnWidth: cols, numRows: rows });
      for (let row = 0; row < rows; row++)
        for (let col = 0; col < cols; col++) chart.setStitch(col, row, mix[(col * 3 + row) % mix.length], yarns[(col >> 3) % 2]);
    });
  },`;
