// The simulation export dialog in headless Chromium on a settled swatch: opening from the
// commands with their enablement, pictures and 3-D files chosen with the pointer, previews
// of shaded tubes and flat curves, a wheel burst, the ways to close it, and the saved files
// checked by tinyusdz (in the page), a Python OBJ reader, assimp and the glTF validator. The
// page stands in for a desktop shell whose save route the test answers, so a refused save
// can be shown.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  assimpCount,
  assimpInfo,
  glbProblems,
  readObjWithPython,
} from '../tesk/yarn-export/testing/export-validators.ts';
import { frame, run } from './canvas-page.ts';
import {
  launchBrowser,
  recordConsole,
  repoRoot,
  serveBuiltPage,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';
import { clickBackdrop } from './modal-page.ts';
import { standInShell } from './stand-in-shell.ts';
import { enterSwatch, openViewerPage, settle } from './yarn-viewer-page.ts';
import { tubeMeshCounts } from '../tesk/yarn-export/tube-mesh.ts';

const DIALOG = 'tesk-sim-export-modal';
let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let lines: string[];
const saved: { name: string; bytes: Buffer }[] = [];
let saveStatus = 200;

// A desktop shell other than the native-simulation ones: saves go through /save-file and the
// simulation runs in the page.
const STAND_IN_DESKTOP = `
  Object.defineProperty(window, '__MORVALE_DATA__', { value: Object.freeze({ mobileTarget: 'desktop-windows' }) });
  ${standInShell()}`;

const TINYUSDZ = join(repoRoot, 'node_modules', 'tinyusdz');

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser([], { compositing: 'gpu' });
  const context = await chrome.browser.newContext({ viewport: { width: 1100, height: 760 } });
  page = await context.newPage();
  lines = recordConsole(page);
  await page.addInitScript({ content: STAND_IN_DESKTOP });
  await page.route('**/save-file', async (route) => {
    const body = JSON.parse(route.request().postData() ?? '{}') as { filename: string; data: string };
    if (saveStatus === 200) saved.push({ name: body.filename, bytes: Buffer.from(body.data, 'base64') });
    await route.fulfill({ status: saveStatus, body: '' });
  });
  await page.route('**/__tinyusdz/*', (route) => {
    const file = new URL(route.request().url()).pathname.split('/').pop()!;
    return route.fulfill({
      path: join(TINYUSDZ, file),
      contentType: file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript',
    });
  });
  await openViewerPage(page, served.origin, '?aoseed=7');
  await enterSwatch(page, 5, 5);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const dialog = () => page.locator(DIALOG);
const isOpen = () =>
  page.evaluate((tag) => document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag) !== null, DIALOG);
const waitClosed = () =>
  page.waitForFunction((tag) => document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag) === null, DIALOG);
const modal = () =>
  page.evaluateHandle((tag) => document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag) as any, DIALOG);
const exportLabel = () => dialog().locator('tolva-button.export').getAttribute('label');
const notices = () =>
  page.evaluate(
    () =>
      (globalThis as any)
        .__service('SERVICE_NOTIFICATIONS@1')
        .getActiveNotifications()
        .map((n: { type: string; message: string }) => `${n.type}: ${n.message}`) as string[],
  );

async function open(kind: 'image' | '3d'): Promise<void> {
  assert.equal(await run(page, 'tesk.sim.exportModal', kind), 'ok');
  await dialog().locator('tolva-modal[header-title="Export Simulation"]').waitFor();
}

async function choose(setting: string, label: string): Promise<void> {
  await dialog().locator(`tolva-select[data-setting="${setting}"]`).click();
  await frame(page);
  await page.getByRole('option', { name: label, exact: true }).click();
  await frame(page);
}

/** Presses Export and answers the file the save route received. */
async function exportFile(): Promise<{ name: string; bytes: Buffer }> {
  const before = saved.length;
  await dialog().locator('tolva-button.export').click();
  await waitClosed();
  assert.equal(saved.length, before + 1);
  return saved[saved.length - 1]!;
}

const SHOTS = process.env.TESK_SHOTS;
async function shot(name: string): Promise<void> {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `${name}.png`) }).catch(() => undefined);
}

/** Non-white pixels of the preview as the page shows it. */
async function previewInk(): Promise<number> {
  const png = await dialog().locator('tesk-sim-export-preview').screenshot();
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d')!;
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i]! + pixels[i + 1]! + pixels[i + 2]! < 700) ink++;
    return ink;
  }, png.toString('base64'));
}

async function previewDrawn(mode: 'triangles' | 'lines'): Promise<void> {
  await page.waitForFunction(
    ([tag, want]) => {
      const preview = document
        .querySelector('tesk-app')!
        .shadowRoot!.querySelector(tag!)
        ?.shadowRoot?.querySelector('tesk-sim-export-preview') as any;
      return preview?.drawnMode === want && preview.framesDrawn > 0;
    },
    [DIALOG, mode] as const,
  );
}

test('before the yarn is settled the dialog opens on pictures only; asked for 3D it says why', async () => {
  await open('image');
  assert.equal(await dialog().locator('tolva-button[data-kind="3d"]').getAttribute('disabled'), '');
  await page.keyboard.press('Escape');
  await waitClosed();
  assert.equal(await run(page, 'tesk.sim.exportModal', '3d'), 'ok');
  await waitClosed();
  assert.ok(
    (await notices()).includes('error: tesk-sim-export-modal: opened on 3D while the 3D export is unavailable'),
    (await notices()).join('\n'),
  );
  assert.match(await run(page, 'tesk.sim.exportModal', 'video'), /^tesk\.sim\.exportModal expects/);
  await settle(page);
});

test('pictures: the captured preview, the export label, a JPEG save; Cancel and the backdrop close', async () => {
  await open('image');
  await dialog().locator('.preview img').waitFor();
  assert.equal(await exportLabel(), 'Export PNG');
  await shot('sim-export-image-light');
  await choose('file-type', 'JPG');
  await choose('resolution', 'Low');
  assert.equal(await exportLabel(), 'Export JPG');
  const jpeg = await exportFile();
  assert.match(jpeg.name, /^tesk-sim_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.jpg$/);
  assert.deepEqual([...jpeg.bytes.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  for (const close of [() => dialog().locator('tolva-button.cancel').click(), () => clickBackdrop(page)]) {
    await open('image');
    await close();
    await waitClosed();
  }
});

test('3-D curves: flat lines in the preview; USD that tinyusdz reads and OBJ the reader and assimp take', async () => {
  await open('3d');
  assert.equal(await exportLabel(), 'Export USD');
  assert.equal(await dialog().locator('tolva-select[data-setting="tube-sides"]').getAttribute('disabled'), '');
  await previewDrawn('lines');
  assert.ok((await previewInk()) > 100);
  await shot('sim-export-curves-light');
  const usda = await exportFile();
  assert.match(usda.name, /^tesk-yarn_.*\.usda$/);
  const text = usda.bytes.toString('latin1');
  const rows = text.split('\n');
  assert.equal(rows.length, 25, 'twenty-four lines, each ending with a line feed');
  assert.deepEqual(rows.slice(0, 13), [
    '#usda 1.0',
    '(',
    '    defaultPrim = "Yarn"',
    '    metersPerUnit = 1',
    '    upAxis = "Y"',
    ')',
    '',
    'def Xform "Yarn"',
    '{',
    '    def BasisCurves "Centrelines"',
    '    {',
    '        uniform token type = "linear"',
    '        uniform token wrap = "nonperiodic"',
  ]);
  const points = (rows[14]!.match(/\(/g) ?? []).length;
  const parsed = await page.evaluate(async (usd) => {
    const module = await import(`${location.origin}/__tinyusdz/tinyusdz.js`);
    const native = await module.default();
    const loader = new native.TinyUSDZLoaderNative();
    const ok = loader.loadAsLayerFromBinary(new TextEncoder().encode(usd), 'yarn.usda');
    return { ok, error: ok ? '' : String(loader.error()), layer: ok ? String(loader.layerToString()) : '' };
  }, text);
  assert.ok(parsed.ok, parsed.error);
  assert.match(parsed.layer, /def BasisCurves "Centrelines"/);
  const layerPoints = /point3f\[\] points = \[([^\]]*)\]/.exec(parsed.layer);
  assert.ok(layerPoints, parsed.layer.slice(0, 2000));
  assert.equal((layerPoints[1]!.match(/\(/g) ?? []).length, points);

  await open('3d');
  await choose('output', 'Curves · OBJ');
  assert.equal(await exportLabel(), 'Export OBJ');
  const obj = await exportFile();
  assert.match(obj.name, /^tesk-yarn_.*\.obj$/);
  const objects = readObjWithPython(obj.bytes.toString('latin1'));
  assert.equal(
    objects.reduce((n, o) => n + o.vertices.length, 0),
    points,
  );
  assert.equal(assimpCount(assimpInfo('yarn.obj', new Uint8Array(obj.bytes)), 'Meshes'), objects.length);
});

test('3-D tubes: a burst of side changes builds one mesh; a wheel burst leaves a picture; the GLB validates', async () => {
  await open('3d');
  await choose('output', 'Tubes · glTF');
  assert.equal(await exportLabel(), 'Export GLB');
  await previewDrawn('triangles');
  const counts = await page.evaluate((tag) => {
    const element = document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag) as any;
    const before = element.tubeBuilds;
    const select = element.shadowRoot.querySelector('tolva-select[data-setting="tube-sides"]');
    for (const value of ['6', '12', '8']) {
      select.dispatchEvent(new CustomEvent('tolva-select-change', { detail: { value } }));
    }
    return { before, building: element.tubeMesh === null };
  }, DIALOG);
  assert.ok(counts.building, 'the preview waits for the new mesh');
  await previewDrawn('triangles');
  const after = await (
    await modal()
  ).evaluate((element: any) => ({
    builds: element.tubeBuilds,
    vertices: element.tubeMesh.positions.length / 3,
    curveLengths: Array.from(element.yarn.curveLengths as Uint32Array),
  }));
  assert.equal(after.builds, counts.before + 1);
  assert.equal(after.vertices, tubeMeshCounts({ curveLengths: new Uint32Array(after.curveLengths) }, 8).vertices);

  await shot('sim-export-tubes-light');
  const box = (await dialog().locator('tesk-sim-export-preview').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 40, box.y + box.height / 2 + 25, { steps: 4 });
  await page.mouse.up();
  for (const delta of [-1e5, -1e5, -3000, 1e7, 1e7, -1e9, -1e9, -1e9]) await page.mouse.wheel(0, delta);
  await frame(page);
  const camera = await (
    await modal()
  ).evaluate((element: any) => {
    const preview = element.shadowRoot.querySelector('tesk-sim-export-preview');
    return { distance: preview.camera.distance, framed: preview.camera.framedDistance };
  });
  assert.ok(Number.isFinite(camera.distance) && camera.distance >= camera.framed / 100 - 1e-12);
  await page.mouse.wheel(0, 4000);
  await frame(page);
  assert.ok((await previewInk()) > 50, 'the tubes are still drawn after the wheel burst');
  const glb = await exportFile();
  assert.match(glb.name, /^tesk-yarn-tubes_.*\.glb$/);
  assert.deepEqual(await glbProblems(new Uint8Array(glb.bytes)), []);
  assert.equal(assimpCount(assimpInfo('yarn.glb', new Uint8Array(glb.bytes)), 'Meshes'), 1);
});

test('a refused save keeps the dialog open and shows why; the next export closes it', async () => {
  await open('3d');
  saveStatus = 500;
  await dialog().locator('tolva-button.export').click();
  await page.waitForFunction(
    (tag) => !(document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag) as any).exporting,
    DIALOG,
  );
  assert.ok(await isOpen());
  assert.ok((await notices()).includes('error: Save failed: 500'), (await notices()).join('\n'));
  saveStatus = 200;
  await exportFile();
  await run(page, 'tesk.view.setTheme', 'dark');
  await open('3d');
  await previewDrawn('lines');
  await shot('sim-export-curves-dark');
  await page.keyboard.press('Escape');
  await waitClosed();
  await open('image');
  await dialog().locator('.preview img').waitFor();
  await shot('sim-export-image-dark');
  await page.keyboard.press('Escape');
  await waitClosed();
  assert.deepEqual(
    lines.filter((line) => /pageerror|Uncaught/.test(line)),
    [],
  );
});
