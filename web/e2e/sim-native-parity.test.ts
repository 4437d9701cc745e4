// One init record (a composed 4 x 4 knit swatch with its run-time settings and render-vertex
// output) stepped on the page's WebGPU back end in headless Chromium (Dawn over SwiftShader)
// and on the native engine the plug-in runs (lavapipe): the same number of steps, the same
// contacts, yarn positions within 1e-4 of the swatch's extent, and render-vertex records that
// carry those positions in chart units on both.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, repoRoot, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import type { InitRecord, SimWindow } from './fixtures/sim-main.ts';

const recordPath = join(repoRoot, 'packages/yarn-sim-gpu/plugin/tests/fixtures/swatch_init_record.json');
const stepRecordTool = join(repoRoot, 'build/native/packages/yarn-sim-gpu/plugin/yarn_sim_step_record');

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/sim-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage();
  await page.addInitScript('globalThis.__name = (fn) => fn;');
  await page.goto(`${served.origin}/index.html`);
  await page.waitForSelector('html[data-sim-ready]');
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

interface Stepped {
  steps: number;
  contacts: number;
  positions: number[];
  render: number[] | null;
}

function stepNatively(): Stepped {
  const icd = readdirSync('/usr/share/vulkan/icd.d').find((name) => name.startsWith('lvp_icd.'));
  assert.ok(icd, 'lavapipe (mesa-vulkan-drivers) is not installed');
  // One lavapipe thread: with several, the order in which contact forces are summed varies,
  // and two native runs of this record differ by up to 2e-6, nearly the whole tolerance.
  const run = spawnSync(stepRecordTool, [recordPath], {
    encoding: 'utf8',
    env: { ...process.env, VK_ICD_FILENAMES: join('/usr/share/vulkan/icd.d', icd), LP_NUM_THREADS: '1' },
    timeout: 120_000,
  });
  assert.equal(run.status, 0, `yarn_sim_step_record failed: ${run.stderr}`);
  return JSON.parse(run.stdout) as Stepped;
}

// The largest spread of the x, y, z triples along any axis.
function extentOf(xyz: readonly number[]): number {
  return Math.max(
    ...[0, 1, 2].map((axis) => {
      const values = xyz.filter((_, i) => i % 3 === axis);
      return Math.max(...values) - Math.min(...values);
    }),
  );
}

const largestDifference = (a: readonly number[], b: readonly number[]) =>
  a.reduce((worst, value, i) => Math.max(worst, Math.abs(value - b[i]!)), 0);

test('one init record steps to the same yarn on the page WebGPU and the native engine', async () => {
  const record = JSON.parse(readFileSync(recordPath, 'utf8')) as InitRecord;
  const onPage = (await page.evaluate(`window.__sim.stepRecord(${JSON.stringify(record)})`)) as Awaited<
    ReturnType<SimWindow['__sim']['stepRecord']>
  >;
  const native = stepNatively();

  const start = [
    ...new Float32Array(
      Uint8Array.from(atob((record.init.positions as { $b64: string }).$b64), (c) => c.charCodeAt(0)).buffer,
    ),
  ];
  const extent = extentOf(start);
  const tolerance = 1e-4 * extent;
  assert.deepEqual([onPage.steps, native.steps], [40, 40]);
  assert.ok(native.contacts > 0, 'the swatch found no contacts natively');
  assert.equal(onPage.contacts, native.contacts);
  assert.equal(onPage.positions.length, start.length);
  assert.equal(native.positions.length, start.length);
  assert.ok(largestDifference(native.positions, start) > 10 * tolerance, 'the swatch barely moved');
  const worst = largestDifference(onPage.positions, native.positions);
  assert.ok(worst <= tolerance, `largest position difference ${worst} over an extent of ${extent}`);

  // Render-vertex records: 10 per point, the position in chart units, the two frame
  // directions and the twist angle given at configuration.
  const chartScale = (record.ops.find(([name]) => name === 'configureRenderVertData')![1] as { chartScale: number })
    .chartScale;
  for (const [name, render, positions] of [
    ['page', onPage.render, onPage.positions],
    ['native', native.render, native.positions],
  ] as const) {
    assert.ok(render, `${name}: no render-vertex records`);
    assert.equal(render.length, (10 * positions.length) / 3, name);
    const placed = positions.map((_, i) => render[10 * Math.floor(i / 3) + (i % 3)]! / chartScale);
    assert.ok(largestDifference(placed, positions) <= tolerance, `${name}: render positions are not the yarn's`);
  }
  // Positions within the tolerance in chart units; the frame directions are unit vectors
  // normalised from neighbour differences, which magnify the positions' rounding; the twist
  // angles are the configured ones.
  const fields = (render: readonly number[], from: number, to: number) =>
    render.filter((_, i) => i % 10 >= from && i % 10 < to);
  const [there, here] = [onPage.render!, native.render!];
  assert.ok(largestDifference(fields(there, 0, 3), fields(here, 0, 3)) <= tolerance * chartScale, 'render positions');
  assert.ok(largestDifference(fields(there, 3, 9), fields(here, 3, 9)) <= 1e-2, 'render frame directions');
  assert.deepEqual(fields(there, 9, 10), fields(here, 9, 10));
});
