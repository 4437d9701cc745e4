// Tiled chart documents: the cell range, bands and plans on the worked examples, tile headers
// and greyed overlap, the cover's wrapped sentence, and whole files checked by qpdf, pdfinfo,
// pdffonts and pdftotext.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { assertQpdfClean, pdfFonts, pdfText, runTool, withPdfFile } from '../pdf-writer/testing/pdf-tools.ts';
import {
  LabelFontLoader,
  buildTiledPdfDocument,
  cellSliderRange,
  labelFontMeasure,
  planTiledPdf,
  ptFromMm,
  tiledCellRange,
  tiledChartPdf,
  type PdfExportTools,
} from './api.ts';
import { fixtureArtwork } from './testing/artwork-fixture.ts';
import { patternedChart, testChart } from './testing/charts.ts';
import { backgroundRasterizer } from './testing/fake-rasterizer.ts';
import { installedAssetFetch } from './testing/label-font-files.ts';
import { COVER_SENTENCE, buildTileMapRenderModel, buildTileRenderModel } from './tile-pages.ts';
import { bandLetter, planTiles } from './tile-plan.ts';
import { type TextPrimitive } from './render-model-types.ts';

const loader = new LabelFontLoader(installedAssetFetch);
const kit = await loader.loadLabelFontAndSubsetter();
const measure = labelFontMeasure(kit.font);
const tools: PdfExportTools = {
  loadLabelFontAndSubsetter: () => loader.loadLabelFontAndSubsetter(),
  rasterize: backgroundRasterizer(),
};
const ticks4 = { interval: 4, majorLines: true };
const cellPt = ptFromMm(5);
const bands = (list: readonly { overlapStart: number; start: number; end: number }[]) =>
  list.map((b) =>
    b.overlapStart === b.start ? `[${b.start},${b.end})` : `[${b.start},${b.end}) from ${b.overlapStart}`,
  );

function wsFirst(chart: ReturnType<typeof testChart>) {
  chart.setKnittingMode('flat-ws-start');
  return chart;
}

describe('cell range and bands', () => {
  test('the cell range, and an empty one for a long interval with tall gauge rows', () => {
    const square = tiledCellRange({ pageSizeId: 'letter', orientation: 'portrait', gridTicks: ticks4 });
    assert.equal(square.minMm, 2);
    assert.equal(square.maxMm.toFixed(2), '17.64');
    assert.deepEqual(cellSliderRange(square), { min: 2, max: 17.5 });
    const tall = tiledCellRange({
      pageSizeId: 'letter',
      orientation: 'portrait',
      rowAspect: 5,
      gridTicks: { interval: 50, majorLines: true },
    });
    assert.ok(tall.maxMm < 1, String(tall.maxMm));
    assert.equal(cellSliderRange(tall), null);
  });

  test('the worked 60 x 100 chart at 5 mm, knitted from either side', () => {
    const options = { cellPt, printableWpt: 540, printableHpt: 720, tickInterval: 4 };
    const rs = planTiles(60, 100, { ...options, originRight: true });
    assert.deepEqual(bands(rs.colBands), ['[0,4)', '[4,32) from 2', '[32,60) from 30']);
    assert.deepEqual(bands(rs.rowBands), ['[0,12)', '[12,56) from 10', '[56,100) from 54']);
    const ws = planTiles(60, 100, { ...options, originRight: false });
    assert.deepEqual(bands(ws.colBands), ['[0,28)', '[28,56) from 26', '[56,60) from 54']);
    const summary = planTiledPdf(testChart({ castOnWidth: 60, numRows: 100 }), { cellPt, gridTicks: ticks4 });
    assert.deepEqual([summary.tilesAcross, summary.tilesDown, summary.pageCount], [3, 3, 11]);
    const wsSummary = planTiledPdf(wsFirst(testChart({ castOnWidth: 60, numRows: 100 })), {
      cellPt,
      gridTicks: ticks4,
    });
    assert.deepEqual(bands(wsSummary.plan.colBands), ['[0,28)', '[28,56) from 26', '[56,60) from 54']);
    // A chart within one page's capacity: one tile, with and without the key page.
    const small = testChart({ castOnWidth: 10, numRows: 10 });
    assert.equal(planTiledPdf(small, { cellPt }).pageCount, 3);
    assert.equal(planTiledPdf(small, { cellPt, includeKey: false }).pageCount, 2);
  });

  test('refusals', () => {
    const chart = testChart({ castOnWidth: 60, numRows: 100 });
    assert.throws(() => planTiledPdf(chart, { cellPt: 5 }), {
      message: 'chart-export-pdf-tiled: cell size 5.0pt is below the legibility floor',
    });
    assert.throws(() => planTiles(0, 5, { cellPt, printableWpt: 540, printableHpt: 720 }), {
      message: 'chart-export-tiles: chart has no cells',
    });
    assert.throws(() => planTiles(60, 100, { cellPt: 60, printableWpt: 540, printableHpt: 720, tickInterval: 4 }), {
      message: 'chart-export-tiles: page too small for this cell size (column capacity 4)',
    });
    const glyphOnly = testChart({ castOnWidth: 4, numRows: 4 });
    glyphOnly.setStitch(1, 1, 'p2tog', glyphOnly.yarns[0]!.id);
    assert.throws(() => buildTiledPdfDocument(glyphOnly, { artwork: fixtureArtwork, cellPt }), {
      message: 'chart-export-pdf-tiled: stitches without vector artwork cannot tile: p2tog',
    });
    assert.deepEqual(['A', 'Z', 'AA', 'AB', 'ZZ', 'AAA'], [0, 25, 26, 27, 701, 702].map(bandLetter));
  });
});

describe('tile pages', () => {
  const chart = testChart({ castOnWidth: 60, numRows: 100 });
  const document = buildTiledPdfDocument(chart, { artwork: fixtureArtwork, cellPt, gridTicks: ticks4 });
  const headers = document.pages.slice(2).map((page) => {
    const texts = page.build().primitives.filter((p): p is TextPrimitive => p.kind === 'text');
    return `${texts[0]!.text} | ${texts[1]!.text}`;
  });

  test('headers name the tile and its own stitches and rows, counted from where knitting starts', () => {
    assert.deepEqual(headers, [
      'A1 — Knitting Chart | sts 57–60 · rows 89–100',
      'A2 — Knitting Chart | sts 29–56 · rows 89–100',
      'A3 — Knitting Chart | sts 1–28 · rows 89–100',
      'B1 — Knitting Chart | sts 57–60 · rows 45–88',
      'B2 — Knitting Chart | sts 29–56 · rows 45–88',
      'B3 — Knitting Chart | sts 1–28 · rows 45–88',
      'C1 — Knitting Chart | sts 57–60 · rows 1–44',
      'C2 — Knitting Chart | sts 29–56 · rows 1–44',
      'C3 — Knitting Chart | sts 1–28 · rows 1–44',
    ]);
    // Tiles sit at the top-left of the printable area, never past it.
    for (const page of document.pages.slice(2)) {
      assert.deepEqual([page.x, page.y], [36, 36]);
      assert.ok(page.width * page.scalePt <= 540 + 0.01 && page.height * page.scalePt <= 720 + 0.01);
    }
  });

  test('overlap cells are greyed, own cells keep their yarn colour', () => {
    const yarn = chart.yarns[0]!.color;
    const plan = planTiledPdf(chart, { cellPt, gridTicks: ticks4 }).plan;
    const tile = buildTileRenderModel(chart, plan.colBands[1]!, plan.rowBands[1]!, {
      artwork: fixtureArtwork,
      gridTicks: ticks4,
    });
    const fills = tile.primitives
      .filter((p) => p.kind === 'rect' && p.w === 24)
      .map((p) => (p.kind === 'rect' ? p.fill : ''));
    const own = fills.filter((f) => f === yarn).length;
    // 30 columns x 46 rows shown; 28 x 44 are the tile's own.
    assert.equal(own, 28 * 44);
    assert.equal(fills.length - own, 30 * 46 - 28 * 44);
  });

  test("the cover's sentence wraps to the printable width, each line a step down", () => {
    const plan = planTiledPdf(chart, { cellPt, gridTicks: ticks4 }).plan;
    const cover = buildTileMapRenderModel(chart, plan, {
      widthUnits: 540,
      heightUnits: 720,
      measureText: measure,
      symbolsOnly: true,
    });
    const texts = cover.primitives.filter((p): p is TextPrimitive => p.kind === 'text' && p.align === 'left');
    assert.equal(texts[0]!.text, 'Knitting Chart');
    assert.equal(texts[1]!.text, '60 sts × 100 rows · 9 chart pages (3 down × 3 across) · cells ≈ 5.0 mm');
    const sentence = texts.slice(2);
    assert.ok(sentence.length >= 2);
    assert.equal(sentence.map((t) => t.text).join(' '), COVER_SENTENCE);
    sentence.forEach((line, i) => {
      assert.ok(measure(line.text, 12) <= 540 - 48, line.text);
      assert.equal(line.y.toFixed(2), (24 + 16.8 * 1.6 + 12 * 1.6 * (1 + i)).toFixed(2));
    });
    // Symbols only: the map is outline, boundaries and labels; no yarn runs.
    assert.equal(cover.primitives.filter((p) => p.kind === 'rect').length, 1);
    const labels = cover.primitives.filter((p): p is TextPrimitive => p.kind === 'text' && p.align === 'center');
    assert.deepEqual(
      labels.map((l) => l.text),
      ['A1', 'A2', 'A3', 'B1', 'B2', 'B3', 'C1', 'C2', 'C3'],
    );
  });
});

test('building every tile page of a document reads each cell about once, however many tiles', () => {
  const chart = patternedChart(200, 300);
  let reads = 0;
  const counted = new Proxy(chart, {
    get(target, key) {
      const value: unknown = Reflect.get(target, key, target);
      if (typeof value !== 'function') return value;
      if (key !== 'getCell') return value.bind(target);
      return (...args: unknown[]) => {
        reads += 1;
        return value.apply(target, args);
      };
    },
  });
  const document = buildTiledPdfDocument(counted, { artwork: fixtureArtwork, cellPt, gridTicks: ticks4 });
  assert.ok(document.pages.length > 50);
  reads = 0;
  for (const page of document.pages) page.build();
  // The tiles' overlaps read some cells twice; a walk of the whole chart per tile reads it
  // fifty times over.
  assert.ok(reads < 1.5 * 200 * 300, `${reads} cell reads`);
});

describe('tiled PDF files', () => {
  test('cover, key and nine tiles on Letter; the subset font; labels in order', async () => {
    const chart = patternedChart(60, 100);
    const file = await tiledChartPdf(
      chart,
      { artwork: fixtureArtwork, cellPt, gridTicks: ticks4, measureText: measure },
      tools,
    );
    withPdfFile(file, (path) => {
      assertQpdfClean(path);
      const info = runTool('pdfinfo', [path]).stdout;
      assert.match(info, /^Pages:\s+11$/m);
      assert.match(info, /^Page size:\s+612 x 792 pts/m);
      assert.deepEqual(
        pdfFonts(path).map((f) => [f.name, f.subset]),
        [['JOKHHH+Roboto-Regular', true]],
      );
      const text = pdfText(path);
      const expected = [
        'Knitting Chart',
        '60 sts × 100 rows · 9 chart pages',
        'Pages are labelled',
        'Stitches',
        'Contrast',
        'A2 — Knitting Chart',
        'sts 29–56 · rows 89–100',
        'C3 — Knitting Chart',
      ];
      let at = 0;
      for (const line of expected) {
        const found = text.indexOf(line, at);
        assert.ok(found >= at, `"${line}" after ${at}`);
        at = found + line.length;
      }
    });
  });

  test('a yarn name the font cannot draw sends only the key page raster', async () => {
    const chart = testChart({ castOnWidth: 12, numRows: 12 });
    chart.updateYarn(chart.yarns[0]!.id, { name: '毛糸 wool' });
    const calls: { scale: number; width: number }[] = [];
    const file = await tiledChartPdf(
      chart,
      { artwork: fixtureArtwork, cellPt },
      { ...tools, rasterize: backgroundRasterizer(calls) },
    );
    assert.equal(calls.length, 1);
    withPdfFile(file, (path) => {
      assertQpdfClean(path);
      assert.match(runTool('pdfinfo', [path]).stdout, /^Pages:\s+3$/m);
      assert.doesNotMatch(pdfText(path), /wool/);
    });
  });
});

interface WordBox {
  readonly page: number;
  readonly text: string;
  readonly x0: number;
  readonly y0: number;
  readonly x1: number;
  readonly y1: number;
}

/** Every word pdftotext finds, with its box in points, page by page. */
function pdfWordBoxes(path: string): WordBox[] {
  const run = runTool('pdftotext', ['-bbox', '-enc', 'UTF-8', path, '-']);
  if (run.status !== 0) throw new Error(`pdftotext -bbox failed: ${run.stderr}`);
  const words: WordBox[] = [];
  let page = 0;
  for (const line of run.stdout.split('\n')) {
    if (line.includes('<page ')) page++;
    const word = /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)<\/word>/.exec(line);
    if (word === null) continue;
    const [x0, y0, x1, y1] = word.slice(1, 5).map(Number) as [number, number, number, number];
    words.push({ page, text: word[5]!, x0, y0, x1, y1 });
  }
  return words;
}

/** Pairs of words on one page whose boxes cross by more than a hair. */
function overlappingWords(words: readonly WordBox[]): string[] {
  const hair = 0.25;
  const found: string[] = [];
  for (let i = 0; i < words.length; i++)
    for (let j = i + 1; j < words.length; j++) {
      const a = words[i]!;
      const b = words[j]!;
      if (a.page !== b.page) continue;
      const across = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0);
      const down = Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0);
      if (across > hair && down > hair) found.push(`page ${a.page}: "${a.text}" over "${b.text}"`);
    }
  return found;
}

describe('tile page headers', () => {
  // Narrow bands (a 4-column remainder) and a long title leave no room for the title and the
  // range side by side; wide tiles do.
  const cases = [
    { name: 'letter 5 mm, narrow remainder bands', chart: () => patternedChart(60, 100), cellMm: 5, title: undefined },
    { name: 'letter 12 mm, one interval a tile', chart: () => patternedChart(20, 16), cellMm: 12, title: undefined },
    {
      name: 'a long title on wide tiles',
      chart: () => patternedChart(60, 100),
      cellMm: 3,
      title: 'Autumn Leaves Pullover, Front Panel with Twisted Rib and Cables',
    },
  ];
  for (const { name, chart, cellMm, title } of cases) {
    test(`no two texts overlap on any page: ${name}`, async () => {
      const file = await tiledChartPdf(
        chart(),
        {
          artwork: fixtureArtwork,
          cellPt: ptFromMm(cellMm),
          gridTicks: ticks4,
          measureText: measure,
          ...(title ? { title } : {}),
        },
        tools,
      );
      withPdfFile(file, (path) => {
        const words = pdfWordBoxes(path);
        assert.ok(
          words.some((w) => w.text === 'sts'),
          'the range line is in the file',
        );
        assert.deepEqual(overlappingWords(words), []);
      });
    });
  }
});
