// Page fit, one-page vector and raster chart PDFs, and the key's measured texts, checked with
// qpdf, pdfinfo, pdffonts and pdftotext on written files.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { assertQpdfClean, pdfFonts, pdfText, runTool, withPdfFile } from '../pdf-writer/testing/pdf-tools.ts';
import {
  LabelFontLoader,
  buildChartRenderModel,
  fitModelToPage,
  labelFontMeasure,
  pageSizeById,
  rasterChartPdf,
  vectorChartPdf,
  type PdfExportTools,
} from './api.ts';
import { fixtureArtwork } from './testing/artwork-fixture.ts';
import { testChart } from './testing/charts.ts';
import { backgroundRasterizer } from './testing/fake-rasterizer.ts';
import { installedAssetFetch } from './testing/label-font-files.ts';
import { KEY_MAX_WIDTH } from './chart-key.ts';
import { rasterPageScale } from './raster-pdf.ts';
import { type TextPrimitive } from './render-model-types.ts';

const loader = new LabelFontLoader(installedAssetFetch);
const kit = await loader.loadLabelFontAndSubsetter();
const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');
const tools = (calls: { scale: number; width: number }[] = []): PdfExportTools => ({
  loadLabelFontAndSubsetter: () => loader.loadLabelFontAndSubsetter(),
  rasterize: backgroundRasterizer(calls),
  now: () => new Date('2025-03-14T09:30:05Z'),
});

function pdfInfo(path: string): { pages: number; size: string } {
  const run = runTool('pdfinfo', [path]);
  assert.equal(run.status, 0, run.stderr);
  return {
    pages: Number(/^Pages:\s+(\d+)/m.exec(run.stdout)?.[1]),
    size: /^Page size:\s+(.*?) pts/m.exec(run.stdout)?.[1] ?? '',
  };
}

describe('page fit', () => {
  const model = { width: 931.2, height: 801.6 };
  const letter = pageSizeById('letter');
  test('the table of cases', () => {
    const cases: [string, 'portrait' | 'landscape' | 'auto', number, number, number, number][] = [
      // orientation, scale, page width, page height, y
      ['portrait', 'portrait', 0.5799, 612, 792, 163.58],
      ['landscape', 'landscape', 0.6737, 792, 612, 36],
      ['auto takes the larger scale', 'auto', 0.6737, 792, 612, 36],
    ];
    for (const [what, orientation, scale, w, h, y] of cases) {
      const fit = fitModelToPage(model, letter, orientation);
      assert.equal(fit.scale.toFixed(4), scale.toFixed(4), what);
      assert.deepEqual([fit.pageWidthPt, fit.pageHeightPt], [w, h], what);
      assert.ok(Math.abs(fit.y - y) < 0.05, `${what}: y ${fit.y}`);
      assert.ok(Math.abs(fit.x + fit.width / 2 - w / 2) < 1e-9, `${what}: centred across`);
    }
    // A small chart is enlarged to fill the page.
    assert.equal(fitModelToPage({ width: 54, height: 72 }, letter, 'portrait').scale, 10);
    assert.deepEqual(pageSizeById('a4'), { id: 'a4', width: 595.28, height: 841.89 });
  });
  test('refusals', () => {
    assert.throws(() => pageSizeById('legal'), { message: 'chart-export-pdf: unknown page size "legal"' });
    assert.throws(() => fitModelToPage({ width: 0, height: 10 }, letter), /cannot be fitted/);
  });
});

describe('one-page chart PDFs', () => {
  const chart = testChart({ castOnWidth: 8, numRows: 10 });
  const model = buildChartRenderModel(chart, { artwork: fixtureArtwork });

  test('vector: one Letter page, the subset font, the labels as text', async () => {
    const file = await vectorChartPdf(model, { pageSizeId: 'letter', orientation: 'portrait' }, tools());
    withPdfFile(file, (path) => {
      assertQpdfClean(path);
      assert.deepEqual(pdfInfo(path), { pages: 1, size: '612 x 792' });
      assert.deepEqual(
        pdfFonts(path).map((f) => f.name),
        ['JOKHHH+Roboto-Regular'],
      );
      assert.match(pdfText(path), /Knitting Chart[\s\S]*8 sts × 10 rows/);
    });
  });

  test('raster: the image is object 1 at the capped scale, no fonts, drawn at the fitted size', () => {
    const calls: { scale: number; width: number }[] = [];
    const file = rasterChartPdf(
      model,
      { pageSizeId: 'a4', orientation: 'landscape', rasterScale: 2 },
      tools(calls).rasterize,
    );
    const text = latin1(file);
    assert.deepEqual(calls, [{ scale: 2, width: Math.round(model.width * 2) }]);
    assert.match(
      text,
      /^1 0 obj\n<< \/Type \/XObject \/Subtype \/Image \/Width \d+ \/Height \d+ \/ColorSpace \/DeviceRGB /m,
    );
    assert.match(
      text,
      /3 0 obj\n<< \/Type \/Page \/Parent 4 0 R \/MediaBox \[0 0 841\.89 595\.28\] \/Resources << \/ProcSet \[\/PDF \/ImageC\] \/XObject << \/Im1 1 0 R >> >> \/Contents 2 0 R >>/,
    );
    assert.match(text, /5 0 obj\n<< \/Type \/Catalog \/Pages 4 0 R >>/);
    assert.match(text, /6 0 obj\n<< \/Producer /);
    withPdfFile(file, (path) => {
      assertQpdfClean(path);
      assert.deepEqual(pdfInfo(path), { pages: 1, size: '841.89 x 595.28' });
      assert.deepEqual(pdfFonts(path), []);
    });
    // A huge model is rasterized at the capped scale, not the asked one.
    const scale = rasterPageScale({ ...model, width: 20_000, height: 30_000 }, 3);
    const pixels = Math.round(20_000 * scale) * Math.round(30_000 * scale);
    assert.ok(pixels <= 16_700_000 && pixels > 16_690_000, `${pixels} pixels`);
  });

  test('a text the label font cannot draw sends the page raster, so no glyph prints as a box', async () => {
    const withGlyph = testChart({ castOnWidth: 3, numRows: 2 });
    withGlyph.setStitch(1, 0, 'p2tog', withGlyph.yarns[0]!.id); // no artwork: its glyph "╱" is not in the font
    const glyphModel = buildChartRenderModel(withGlyph, { artwork: fixtureArtwork });
    const calls: { scale: number; width: number }[] = [];
    const file = await vectorChartPdf(glyphModel, {}, tools(calls));
    assert.equal(calls.length, 1);
    withPdfFile(file, (path) => {
      assertQpdfClean(path);
      assert.deepEqual(pdfFonts(path), []);
    });
    // A bell or a zero-width joiner in a yarn name is not drawn at all, and keeps the page vector.
    const quiet = testChart({ castOnWidth: 3, numRows: 2 });
    quiet.updateYarn(quiet.yarns[0]!.id, { name: 'Bell\u0007 and\u200d joiner' });
    calls.length = 0;
    const vector = await vectorChartPdf(buildChartRenderModel(quiet, { artwork: fixtureArtwork }), {}, tools(calls));
    assert.equal(calls.length, 0);
    withPdfFile(vector, (path) => assert.match(pdfText(path), /Bell and joiner/));
  });
});

describe('key texts measured with the label font', () => {
  const measure = labelFontMeasure(kit.font);
  const keyTexts = (model: ReturnType<typeof buildChartRenderModel>) =>
    model.primitives.filter((p): p is TextPrimitive => p.kind === 'text' && p.size === 12 && p.align === 'left');

  test('short texts keep the fixed key width; a long name widens it; a very long one is cut', () => {
    const chart = testChart({ castOnWidth: 24, numRows: 32 });
    const plain = buildChartRenderModel(chart, { artwork: fixtureArtwork });
    const measured = buildChartRenderModel(chart, { artwork: fixtureArtwork, measureText: measure });
    assert.equal(measured.width, plain.width);
    assert.equal(measured.width, 931.2);

    const longName = 'Hand-dyed merino and silk blend, colourway Autumn Hedgerow';
    chart.updateYarn(chart.yarns[0]!.id, { name: longName });
    const wide = buildChartRenderModel(chart, { artwork: fixtureArtwork, measureText: measure });
    const label = keyTexts(wide).find((p) => p.text === longName)!;
    assert.ok(wide.width > plain.width);
    assert.ok(label.x + measure(longName, 12) <= wide.width - 24 + 1e-9, 'the name ends inside the key');

    chart.updateYarn(chart.yarns[0]!.id, { name: 'W'.repeat(500) });
    const cut = buildChartRenderModel(chart, { artwork: fixtureArtwork, measureText: measure });
    const cutLabel = keyTexts(cut).find((p) => p.text.startsWith('WWW'))!;
    assert.ok(cutLabel.text.endsWith('…'));
    assert.ok(cutLabel.x + measure(cutLabel.text, 12) <= cut.width - 24 + 1e-9);
    assert.ok(cut.width <= plain.width - 216 + KEY_MAX_WIDTH);
  });
});
