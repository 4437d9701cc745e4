// SVG files of charts: numbers, escaping of every attribute and text with hostile names,
// colour refusals, clip groups, page stacking; xmllint and rsvg-convert on written files.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runTool } from '../pdf-writer/testing/pdf-tools.ts';
import { buildChartRenderModel, chartSvg, ptFromMm, tiledChartSvg, type ChartRenderModel } from './api.ts';
import { fixtureArtwork } from './testing/artwork-fixture.ts';
import { testChart } from './testing/charts.ts';
import { escapeXml, svgNumber } from './svg-export.ts';

/** Writes the SVG, checks it with xmllint and renders it with rsvg-convert. */
async function checkWithTools(blob: Blob): Promise<string> {
  const text = await blob.text();
  const folder = mkdtempSync(join(tmpdir(), 'tesk-svg-'));
  try {
    const path = join(folder, 'chart.svg');
    writeFileSync(path, text);
    const lint = runTool('xmllint', ['--noout', path]);
    assert.equal(lint.status, 0, lint.stderr);
    const render = runTool('rsvg-convert', ['-o', join(folder, 'chart.png'), path]);
    assert.equal(render.status, 0, render.stderr);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  return text;
}

const HOSTILE = [
  '</text><script>alert(1)</script>',
  '" onload="alert(2)',
  "it's & <b>bold</b>",
  'bell\u0001 nul\u0000 ffff\uffff lone\ud800 end',
];

function hostileChart() {
  const chart = testChart({ castOnWidth: 6, numRows: 4 });
  chart.updateYarn(chart.yarns[0]!.id, { name: HOSTILE[0]! });
  HOSTILE.slice(1).forEach((name, i) => chart.addYarn({ name, color: `#3366c${i}` }));
  chart.yarns.forEach((yarn, i) => chart.setStitch(i, 0, 'purl', yarn.id));
  return chart;
}

describe('SVG values', () => {
  test('numbers and escapes', () => {
    assert.deepEqual([57.599999, 12, 0.58, -0.001, 33.6].map(svgNumber), ['57.6', '12', '0.58', '0', '33.6']);
    assert.throws(() => svgNumber(NaN), { message: 'chart-export-svg: non-finite coordinate' });
    assert.equal(escapeXml('A&B <1>'), 'A&amp;B &lt;1&gt;');
    assert.equal(escapeXml('a\u0007b\ufffec\ud83e\udd76d\udc00'), 'abc\ud83e\udd76d');
  });

  test('a colour that is not #rgb or #rrggbb is refused; one-page files have no clip definitions', async () => {
    const model = buildChartRenderModel(testChart({ castOnWidth: 3, numRows: 3 }), { artwork: fixtureArtwork });
    const bad: ChartRenderModel = {
      ...model,
      primitives: [...model.primitives, { kind: 'rect', x: 0, y: 0, w: 1, h: 1, fill: 'red" onclick="x' }],
    };
    assert.throws(() => chartSvg(bad), {
      message: 'chart-export-svg: expected #rgb or #rrggbb color, got "red\\" onclick=\\"x"',
    });
    const text = await checkWithTools(chartSvg(model, { pageSizeId: 'letter', orientation: 'portrait' }));
    assert.match(
      text,
      /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 612 792" width="612pt" height="792pt">\n<rect x="0" y="0" width="612" height="792" fill="#ffffff"\/>\n<g transform="translate\(/,
    );
    assert.doesNotMatch(text, /<defs>/);
    assert.match(text, /<\/g>\n<\/svg>\n$/);
  });

  test('clip groups must balance', () => {
    const base = { width: 10, height: 10, missingArtwork: [] };
    assert.throws(() => chartSvg({ ...base, primitives: [{ kind: 'popClip' }] }), {
      message: 'chart-export-svg: popClip without a matching pushClip',
    });
    assert.throws(() => chartSvg({ ...base, primitives: [{ kind: 'pushClip', x: 0, y: 0, w: 1, h: 1 }] }), {
      message: 'chart-export-svg: 1 unclosed clip group(s)',
    });
  });
});

describe('hostile names', () => {
  test('yarn names with markup, quotes, controls and lone surrogates stay text in a well-formed file', async () => {
    const model = buildChartRenderModel(hostileChart(), { artwork: fixtureArtwork, title: '<svg onload="x">' });
    const text = await checkWithTools(chartSvg(model));
    assert.doesNotMatch(text, /<script|<b>|onload="|<svg onload/);
    assert.match(text, />&lt;\/text&gt;&lt;script&gt;alert\(1\)&lt;\/script&gt;<\/text>/);
    assert.match(text, />&quot; onload=&quot;alert\(2\)<\/text>/);
    assert.match(text, />bell nul ffff lone end<\/text>/);
    // Path data with a quote is escaped too.
    const withPath: ChartRenderModel = {
      ...model,
      primitives: [
        ...model.primitives,
        {
          kind: 'symbol',
          d: 'M 0 0 L 5 5"/><script>x</script><path d="',
          filled: true,
          x: 0,
          y: 0,
          scale: 1,
          scaleY: 1,
          color: '#000',
        },
      ],
    };
    const pathText = await chartSvg(withPath).text();
    assert.doesNotMatch(pathText, /<script/);
  });
});

describe('tiled SVG', () => {
  test('pages stacked with 24-point gaps, one clip per tile page numbered across the file', async () => {
    // Three pages: cover, key, one tile.
    const chart = testChart({ castOnWidth: 10, numRows: 10 });
    const text = await checkWithTools(tiledChartSvg(chart, { artwork: fixtureArtwork, cellPt: ptFromMm(5) }));
    assert.match(
      text,
      /^<svg [^>]* viewBox="0 0 612 2424" width="612pt" height="2424pt">\n<defs>\n<clipPath id="clip0">/,
    );
    assert.equal((text.match(/<clipPath /g) ?? []).length, 1);
    assert.equal((text.match(/<g transform="translate\(0 /g) ?? []).length, 3);
    assert.match(text, /<g transform="translate\(0 1632\)">/);

    const big = testChart({ castOnWidth: 60, numRows: 100 });
    const bigText = await checkWithTools(
      tiledChartSvg(hostileRename(big), {
        artwork: fixtureArtwork,
        cellPt: ptFromMm(5),
        gridTicks: { interval: 4, majorLines: true },
      }),
    );
    assert.deepEqual(
      [...bigText.matchAll(/<clipPath id="(clip\d+)"/g)].map((m) => m[1]),
      Array.from({ length: 9 }, (_, i) => `clip${i}`),
    );
  });
});

function hostileRename(chart: ReturnType<typeof testChart>) {
  chart.updateYarn(chart.yarns[0]!.id, { name: HOSTILE[1]! });
  return chart;
}
