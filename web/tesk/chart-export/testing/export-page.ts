// A page for the export's browser tests: charts rendered to PNG through the canvas painter
// and to vector PDF with the label font and subsetter fetched from beside this script.
import { TeskChartStateImpl } from '../../chart-model/api.ts';
import {
  ChartCanvasPainter,
  LabelFontLoader,
  assetFetchFrom,
  buildChartRenderModel,
  exportChartPng,
  type ChartRenderModel,
} from '../api.ts';
import { fixtureArtwork } from './artwork-fixture.ts';
import { renderPdfDocument } from '../vector-pdf.ts';

const painter = new ChartCanvasPainter();
const fonts = new LabelFontLoader(assetFetchFrom(new URL('./', import.meta.url)));

function chartModel(): ChartRenderModel {
  const chart = new TeskChartStateImpl();
  chart.setStitch(0, 0, 'purl', chart.yarns[0]!.id);
  chart.updateYarn(chart.yarns[0]!.id, { name: 'Garn – Ωμέγα – Пряжа' });
  return buildChartRenderModel(chart, { artwork: fixtureArtwork });
}

/** Bytes cross to the test as a plain number list. */
const bytesOf = async (blob: Blob) => [...new Uint8Array(await blob.arrayBuffer())];

const api = {
  chartModelSize: () => {
    const model = chartModel();
    return { width: model.width, height: model.height };
  },
  pngOfChart: async (scale: number) => bytesOf(await exportChartPng(painter, chartModel(), scale)),
  pngOfBlankModel: async (width: number, height: number) =>
    bytesOf(
      await exportChartPng(
        painter,
        {
          width,
          height,
          primitives: [{ kind: 'rect', x: 0, y: 0, w: width, h: height, fill: '#ffffff' }],
          missingArtwork: [],
        },
        3,
      ),
    ),
  /** RGB at points given in layout units, read back from a raster of the chart. */
  chartPixels: (scale: number, points: [number, number][]) => {
    const model = chartModel();
    const canvas = painter.rasterizeRenderModel(model, scale);
    const ctx = canvas.getContext('2d')!;
    return points.map(([x, y]) => [
      ...ctx.getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data.slice(0, 3),
    ]);
  },
  vectorPdfOfChart: async () => {
    const model = chartModel();
    const kit = await fonts.loadLabelFontAndSubsetter();
    const pdf = renderPdfDocument(
      { pageWidthPt: model.width, pageHeightPt: model.height, pages: [{ layout: model, scalePt: 1, x: 0, y: 0 }] },
      kit,
    );
    return [...pdf];
  },
};

declare global {
  interface Window {
    teskExport: typeof api;
  }
}
window.teskExport = api;
