// Vector PDFs of render models, checked by third-party tools: qpdf's structure check,
// pdffonts, pdftotext, and pdftoppm's rendering sampled at known points.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assertQpdfClean, pdfFonts, pdfText, runTool, withPdfFile } from '../pdf-writer/testing/pdf-tools.ts';
import { LabelFontLoader, buildChartRenderModel, type ChartRenderModel } from './api.ts';
import { fixtureArtwork } from './testing/artwork-fixture.ts';
import { testChart } from './testing/charts.ts';
import { installedAssetFetch } from './testing/label-font-files.ts';
import { renderPdfDocument, type PdfChartDocument } from './vector-pdf.ts';

const kit = await new LabelFontLoader(installedAssetFetch).loadLabelFontAndSubsetter();
const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');
/** One page the size of the model, at one point per unit. */
const onePage = (model: ChartRenderModel, scalePt = 1): PdfChartDocument => ({
  pageWidthPt: model.width * scalePt,
  pageHeightPt: model.height * scalePt,
  pages: [{ layout: model, scalePt, x: 0, y: 0 }],
});

function labelledChart() {
  const chart = testChart({ castOnWidth: 6, numRows: 4 });
  const main = chart.yarns[0]!.id;
  chart.updateYarn(main, { name: 'Laine mérinos – Ωμέγα' });
  chart.addYarn({ name: 'Пряжа (синяя) \\ back)slash\u0007', color: '#3366cc' });
  const blue = chart.yarns[1]!.id;
  chart.setStitch(1, 0, 'purl', blue);
  chart.setStitch(2, 0, 'yo', main);
  chart.setStitch(3, 0, 'sl1b', main);
  chart.clearCell(5, 3);
  chart.setStitch(4, 1, 'p2tog', main); // no artwork: drawn as its glyph "╱", which the font lacks
  return chart;
}

describe('vector chart PDF', () => {
  const chart = labelledChart();
  const model = buildChartRenderModel(chart, { artwork: fixtureArtwork, title: 'Écharpe Ω ж' });
  const file = renderPdfDocument(onePage(model), kit, { now: () => new Date('2025-03-14T09:30:05Z') });

  test('objects in order: font 1-5, tree 6, content 7, page 8, catalogue 9, information 10', () => {
    const text = latin1(file);
    assert.match(
      text,
      /5 0 obj\n<< \/Type \/Font \/Subtype \/Type0 \/BaseFont \/JOKHHH\+Roboto-Regular \/Encoding \/Identity-H/,
    );
    assert.match(text, /6 0 obj\n<< \/Type \/Pages \/Kids \[8 0 R\] \/Count 1 >>/);
    assert.match(text, /7 0 obj\n<<  \/Filter \/FlateDecode \/Length \d+ >>\nstream\n/);
    assert.match(
      text,
      /8 0 obj\n<< \/Type \/Page \/Parent 6 0 R \/MediaBox \[0 0 [\d.]+ [\d.]+\] \/Resources << \/ProcSet \[\/PDF \/ImageC\] \/Font << \/F1 5 0 R >> >> \/Contents 7 0 R >>/,
    );
    assert.match(text, /9 0 obj\n<< \/Type \/Catalog \/Pages 6 0 R >>/);
    assert.match(text, /10 0 obj\n<< \/Producer <FEFF[0-9A-F]+> \/CreationDate \(D:20250314093005\+00'00'\) >>/);
  });

  test('passes qpdf --check; the subset font is embedded with its tag and a Unicode map', () => {
    withPdfFile(file, (path) => {
      assertQpdfClean(path);
      const fonts = pdfFonts(path);
      assert.equal(fonts.length, 1);
      assert.deepEqual(fonts[0], {
        name: 'JOKHHH+Roboto-Regular',
        type: 'CID TrueType',
        embedded: true,
        subset: true,
        unicode: true,
      });
    });
  });

  test('pdftotext gives the labels back in order, Latin, Greek and Cyrillic, and no wrong character for a missing glyph', () => {
    const text = withPdfFile(file, pdfText);
    const expected = [
      'Écharpe Ω ж',
      '6 sts × 4 rows · Flat, RS first',
      'k — Knit',
      'p2tog — Purl 2 Together',
      'Laine mérinos – Ωμέγα',
      'Пряжа (синяя) \\ back)slash',
    ];
    let at = 0;
    for (const line of expected) {
      const found = text.indexOf(line, at);
      assert.ok(found >= at, `"${line}" after ${at} in:\n${text}`);
      at = found + line.length;
    }
    // p2tog's glyph and the bell in a yarn name are .notdef boxes: neither copies as a character.
    assert.doesNotMatch(text, /[╱\u0007]/);
  });

  test("pdftoppm's rendering matches the model at sampled points", () => {
    const scale = 2;
    const folder = mkdtempSync(join(tmpdir(), 'tesk-ppm-'));
    try {
      const image = withPdfFile(renderPdfDocument(onePage(model), kit), (path) => {
        const run = runTool('pdftoppm', ['-r', String(72 * scale), '-singlefile', path, join(folder, 'page')]);
        assert.equal(run.status, 0, run.stderr);
        return readPpm(readFileSync(join(folder, 'page.ppm')));
      });
      assert.equal(image.width, Math.round(model.width * scale));
      const cell = (col: number, row: number, fx: number, fy: number) => {
        const x = 57.6 + col * 24 + fx * 24;
        const y = 24 + (3 - row) * 24 + fy * 24;
        return image.at(Math.floor(x * scale), Math.floor(y * scale));
      };
      const samples: [string, [number, number, number], string][] = [
        ['margin', image.at(4, 4), '#ffffff'],
        ['knit bar', cell(0, 0, 0.5, 0.5), '#111111'],
        ['beside the knit bar', cell(0, 0, 0.2, 0.5), '#ff845c'],
        ['purl bar', cell(1, 0, 0.3, 0.5), '#111111'],
        ['above the purl bar', cell(1, 0, 0.5, 0.2), '#3366cc'],
        ['inside the yo circle', cell(2, 0, 0.5, 0.5), '#ff845c'],
        ['on the yo circle', cell(2, 0, 0.8, 0.5), '#111111'],
        ['the sl1b dot', cell(3, 0, 0.5, 0.4), '#111111'],
        ['empty cell of a short row', cell(5, 3, 0.5, 0.5), '#dcdcdc'],
      ];
      for (const [what, actual, hex] of samples) {
        const expected = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
        assert.ok(
          actual.every((v, i) => Math.abs(v - expected[i]!) <= 24),
          `${what}: rendered ${actual}, expected ${expected}`,
        );
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe('refused documents', () => {
  test('a hostile yarn colour is refused before anything is written', () => {
    const chart = testChart({ castOnWidth: 2, numRows: 2 });
    chart.replaceContents({
      ...contentsOf(chart),
      yarns: [{ ...chart.yarns[0]!, color: '#fff) Tj (x' }],
    });
    const model = buildChartRenderModel(chart, { artwork: fixtureArtwork });
    assert.throws(() => renderPdfDocument(onePage(model), kit), {
      message: 'chart-export-pdf-vector: expected #rgb or #rrggbb color, got "#fff) Tj (x"',
    });
  });

  test('no pages, content past the page, a garbage symbol path', () => {
    const model = buildChartRenderModel(testChart({ castOnWidth: 2, numRows: 2 }), {
      artwork: fixtureArtwork,
      includeKey: false,
    });
    assert.throws(() => renderPdfDocument({ pageWidthPt: 100, pageHeightPt: 100, pages: [] }, kit), {
      message: 'chart-export-pdf-vector: document has no pages',
    });
    assert.throws(() => renderPdfDocument({ ...onePage(model), pageWidthPt: 50 }, kit), {
      message: `chart-export-pdf-vector: page content overflows the page (${model.width.toFixed(1)}×${model.height.toFixed(1)}pt at 0.0,0.0)`,
    });
    const garbage = {
      ...model,
      primitives: [
        ...model.primitives,
        { kind: 'symbol', d: 'M 0 0 L 5', filled: false, x: 0, y: 0, scale: 1, scaleY: 1, color: '#000' } as const,
      ],
    };
    assert.throws(() => renderPdfDocument(onePage(garbage), kit), { message: 'lineTo.y: expected number token' });
  });

  test('a model without texts registers no font', () => {
    const model: ChartRenderModel = {
      width: 10,
      height: 10,
      primitives: [{ kind: 'rect', x: 0, y: 0, w: 10, h: 10, fill: '#abc' }],
      missingArtwork: [],
    };
    const file = renderPdfDocument(onePage(model), kit);
    assert.match(latin1(file), /\/Resources << \/ProcSet \[\/PDF \/ImageC\] >>/);
    withPdfFile(file, assertQpdfClean);
  });
});

function contentsOf(chart: ReturnType<typeof testChart>) {
  return {
    cells: chart.cells,
    castOnWidth: chart.castOnWidth,
    knittingMode: chart.knittingMode,
    roundForm: chart.roundForm,
    gauge: chart.gauge,
    yarns: chart.yarns,
    repeatGroups: chart.repeatGroups,
    meta: chart.meta,
  };
}

// A binary PPM (P6) with 8-bit channels.
function readPpm(bytes: Buffer) {
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error('not a P6 image');
  const width = Number(header[1]);
  const start = header[0].length;
  return {
    width,
    height: Number(header[2]),
    at: (x: number, y: number): [number, number, number] => {
      const i = start + (y * width + x) * 3;
      return [bytes[i]!, bytes[i + 1]!, bytes[i + 2]!];
    },
  };
}
