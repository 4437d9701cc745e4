// The knitting topology engine in Chromium: the plug-in activates under the kernel with its
// logger, its service builds a chart's mesh and centre-lines, and one sheet draws every
// template's strands (lift as colour) beside a swatch's centre-lines in 2-D. Set
// TESK_SCREENSHOT_DIR to keep the sheet as a PNG.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'esbuild';
import {
  launchBrowser,
  recordConsole,
  repoRoot,
  serveFolder,
  type LaunchedBrowser,
  type ServedFolder,
} from './harness.ts';

const FIXTURE = `
import { PluginKernel } from './kernel/plugin-kernel.ts';
import { manifest as loggerManifest } from './system-logger/manifest.ts';
import { manifest as topologyManifest } from './engine-tesk-topology/manifest.ts';
import { LOGGER } from './system-logger/api.ts';
import { topologyEngine } from './engine-tesk-topology/api.ts';
import { TEMPLATE_KEYS } from './engine-tesk-topology/template-table.ts';
import { DefaultTemplateStore } from './engine-tesk-topology/template-store.ts';
import { chartOf } from './chart-problems/test-charts.ts';

const TILE = 96;
const COLUMNS = 10;

function liftColour(z) {
  const t = Math.max(-1, Math.min(1, z / 1.5));
  const red = Math.round(128 + 127 * Math.max(0, t));
  const blue = Math.round(128 + 127 * Math.max(0, -t));
  return 'rgb(' + red + ',' + Math.round(90 - 60 * Math.abs(t)) + ',' + blue + ')';
}

function portUv(location, sketch) {
  switch (location.edge) {
    case 'left': return [0, location.param];
    case 'right': return [1, location.param];
    case 'bottom': return [(location.edgeIndex + location.param) / Math.max(1, sketch.consumes), 0];
    default: return [(location.edgeIndex + location.param) / Math.max(1, sketch.produces), 1];
  }
}

function drawTemplates(ctx, store) {
  TEMPLATE_KEYS.forEach((key, i) => {
    const ox = (i % COLUMNS) * TILE + 8;
    const oy = Math.floor(i / COLUMNS) * TILE + 8;
    const size = TILE - 16;
    const at = (u, v) => [ox + u * size, oy + (1 - v) * size];
    ctx.strokeStyle = '#ccc';
    ctx.lineWidth = 1;
    ctx.strokeRect(ox, oy, size, size);
    ctx.fillStyle = '#333';
    ctx.font = '10px sans-serif';
    ctx.fillText(key, ox + 2, oy + size + 7);
    const sketch = store.sketchFor(key);
    for (const segment of store.template(key).segments) {
      const points = [
        [...portUv(segment.start, sketch), 0],
        ...segment.controlPoints.map((p) => [p.u, p.v, p.z]),
        [...portUv(segment.end, sketch), 0],
      ];
      ctx.lineWidth = 2;
      for (let k = 1; k < points.length; k++) {
        const [u0, v0] = points[k - 1];
        const [u1, v1, z1] = points[k];
        ctx.strokeStyle = liftColour((points[k - 1][2] + z1) / 2);
        ctx.beginPath();
        ctx.moveTo(...at(u0, v0));
        ctx.lineTo(...at(u1, v1));
        ctx.stroke();
      }
    }
  });
}

function drawCenterlines(ctx, lines, ox, oy, width, height) {
  const n = lines.positions.length / 3;
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (let i = 0; i < n; i++) {
    x0 = Math.min(x0, lines.positions[i * 3]); x1 = Math.max(x1, lines.positions[i * 3]);
    y0 = Math.min(y0, lines.positions[i * 3 + 1]); y1 = Math.max(y1, lines.positions[i * 3 + 1]);
  }
  const scale = Math.min(width / (x1 - x0), height / (y1 - y0));
  const at = (i) => [ox + (lines.positions[i * 3] - x0) * scale, oy + height - (lines.positions[i * 3 + 1] - y0) * scale];
  const colours = { id_1: '#d2553a', y2: '#2f5fd0' };
  let point = 0;
  lines.colorRunLengths.forEach((count, run) => {
    ctx.strokeStyle = colours[lines.colorRunYarnIds[run]] ?? '#444';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    for (let k = 0; k < count; k++) {
      const [x, y] = at(point + k);
      if (k === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
    }
    ctx.stroke();
    point += count;
  });
  ctx.fillStyle = '#0a0';
  for (const i of lines.pinnedIndices) {
    const [x, y] = at(i);
    ctx.fillRect(x - 3, y - 3, 6, 6);
  }
}

async function main() {
  const kernel = new PluginKernel([
    { manifest: loggerManifest, load: () => import('./system-logger/index.ts') },
    { manifest: topologyManifest, load: () => import('./engine-tesk-topology/index.ts') },
  ]);
  await kernel.start();
  const engine = await topologyEngine(kernel);
  const { chart } = chartOf([
    'k k k k k k k k k k',
    'k p 2/2_LC > > > p yo k2tog k',
    'k k k k k k k k k k',
    'sl1yo k sl1yo k sl1yo k sl1yo k sl1yo k',
    'brk k brk k brk k brk k brk k',
    'k k k ssk yo k m1l k k k k',
    'k k k k k k k k k k k',
    'bo bo bo k k k k k k k k',
  ]);
  const mesh = engine.buildMesh(chart);
  const lines = engine.buildCenterlines(chart, { yarnRadius: 0.03 });
  const canvas = document.createElement('canvas');
  canvas.width = COLUMNS * TILE + 420;
  canvas.height = Math.ceil(TEMPLATE_KEYS.length / COLUMNS) * TILE + 10;
  document.body.append(canvas);
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  drawTemplates(ctx, new DefaultTemplateStore());
  drawCenterlines(ctx, lines, COLUMNS * TILE + 10, 10, 400, canvas.height - 20);
  const logs = kernel.consume(LOGGER).getAllLogs().filter((e) => e.pluginName === '@tesk/engine-tesk-topology');
  window.topologyResult = {
    logs: logs.map((e) => e.message),
    nodes: mesh.nodeCount,
    faces: mesh.faces.length,
    polygons: mesh.polygonSizes.length,
    points: lines.positions.length / 3,
    curves: lines.curveLengths.length,
    runs: lines.colorRunLengths.length,
    pins: lines.pinnedIndices.length,
    size: [canvas.width, canvas.height],
  };
}
main().catch((error) => { window.topologyResult = { error: String(error && error.stack || error) }; });
`;

let folder: string;
let server: ServedFolder;
let chrome: LaunchedBrowser;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'topology-page-'));
  await build({
    stdin: {
      contents: FIXTURE,
      resolveDir: join(repoRoot, 'web', 'tesk'),
      loader: 'ts',
      sourcefile: 'topology-fixture.ts',
    },
    outfile: join(folder, 'fixture.js'),
    bundle: true,
    format: 'esm',
    target: 'es2022',
    logLevel: 'warning',
  });
  writeFileSync(
    join(folder, 'index.html'),
    '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>topology</title></head>' +
      '<body style="margin:0"><script type="module" src="fixture.js"></script></body></html>',
  );
  server = await serveFolder(folder);
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await server?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

interface PageResult {
  error?: string;
  logs: string[];
  nodes: number;
  faces: number;
  polygons: number;
  points: number;
  curves: number;
  runs: number;
  pins: number;
  size: [number, number];
}

describe('topology engine page', () => {
  test('activates with its logger, builds a mesh and centre-lines, and draws the sheet', async () => {
    const page = await chrome.browser.newPage({ viewport: { width: 1400, height: 800 } });
    const lines = recordConsole(page);
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(
      () => (window as unknown as { topologyResult?: unknown }).topologyResult !== undefined,
      null,
      {
        timeout: 60_000,
      },
    );
    const result = (await page.evaluate(
      () => (window as unknown as { topologyResult: unknown }).topologyResult,
    )) as PageResult;
    assert.equal(result.error, undefined, `${result.error}\n${lines.join('\n')}`);
    assert.deepEqual(result.logs, ['activated']);
    assert.ok(result.nodes > 0 && result.faces > 0 && result.polygons >= result.faces);
    assert.equal(result.curves, 1);
    assert.ok(result.points > 100);
    assert.ok(result.runs >= 1 && result.pins >= 2);
    const png = await page.locator('canvas').screenshot();
    const dir = process.env.TESK_SCREENSHOT_DIR;
    if (dir) writeFileSync(join(dir, 'topology-sheet.png'), new Uint8Array(png));
    // Something was drawn: the sheet is not one flat colour.
    const inked = await page.evaluate(() => {
      const canvas = document.querySelector('canvas')!;
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      let dark = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i]! + data[i + 1]! + data[i + 2]! < 600) dark++;
      return dark;
    });
    assert.ok(inked > 10_000, `${inked} inked pixels`);
    assert.ok(!lines.some((l) => l.startsWith('pageerror')), lines.join('\n'));
    await page.close();
  });
});
