// The export's page-wide helpers, made once per page and kept on the window (the label font
// and subsetter are fetched once per page life): the label font loader, the canvas painter
// with its path cache and the rasterizer. Assets sit beside the main script, one folder above
// this plug-in's chunk.
import {
  ChartCanvasPainter,
  LabelFontLoader,
  assetFetchFrom,
  canvasRasterizer,
  type PdfExportTools,
} from '../chart-export/api.ts';

export interface PageExportTools {
  readonly fonts: LabelFontLoader;
  readonly painter: ChartCanvasPainter;
  readonly pdf: PdfExportTools;
}

const KEY = Symbol.for('tesk.export-modal.tools');

export function pageExportTools(page: Window = window): PageExportTools {
  const holder = page as unknown as Record<symbol, PageExportTools | undefined>;
  let tools = holder[KEY];
  if (tools === undefined) {
    const assets = new URL('../', import.meta.url);
    const fonts = new LabelFontLoader(assetFetchFrom(assets));
    const painter = new ChartCanvasPainter();
    tools = {
      fonts,
      painter,
      pdf: {
        loadLabelFontAndSubsetter: () => fonts.loadLabelFontAndSubsetter(),
        rasterize: canvasRasterizer(painter, page.document),
      },
    };
    holder[KEY] = tools;
  }
  return tools;
}
