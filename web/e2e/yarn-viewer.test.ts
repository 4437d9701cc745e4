// The yarn viewer in headless Chromium (WebGL2 on SwiftShader), driven through the
// simulation commands: a swatch enters the simulation, settles and shows its yarn; pictures
// are read back through captureImage; the camera follows real mouse, wheel, keyboard and touch
// input; exports are saved as downloads and checked by ImageMagick's identify; a lost drawing
// surface and a chart edit end the simulation.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { frame, run } from './canvas-page.ts';
import { tubeCentreColour } from './yarn-shading.ts';
import {
  capture,
  captureError,
  cornersWhite,
  enterSwatch,
  openPanelTab,
  openViewerPage,
  pixelCounts,
  settle,
  viewerCamera,
} from './yarn-viewer-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];
let yarnColor: string;
const downloads = mkdtempSync(join(tmpdir(), 'tesk-yarn-view-'));

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser([], { compositing: 'gpu' });
  page = await chrome.browser.newPage({ viewport: { width: 720, height: 480 } });
  consoleLines = recordConsole(page);
  await openViewerPage(page, served.origin, '?aoseed=7');
  await enterSwatch(page);
  await settle(page);
  yarnColor = await page.evaluate(() => (globalThis as any).__chart().yarns[0].color as string);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
  rmSync(downloads, { recursive: true, force: true });
});

const setParam = (key: string, value: unknown) => run(page, 'tesk.sim.setParam', { key, value });

test('a settled swatch shows its yarn colour on white; outlines ink it; occlusion darkens; the back side mirrors it', async () => {
  assert.match((await page.evaluate(() => (globalThis as any).__status())) ?? '', /^Converged/);
  const shot = await capture(page);
  const seen = pixelCounts(shot, yarnColor);
  assert.ok(cornersWhite(shot), 'the background is white');
  assert.ok(seen.yarn > shot.width * shot.height * 0.05, `yarn pixels: ${seen.yarn}`);
  assert.ok(seen.ink > 50, `outline pixels: ${seen.ink}`);

  assert.equal(await setParam('outlines', false), 'ok');
  const plain = pixelCounts(await capture(page), yarnColor);
  assert.ok(plain.ink < seen.ink / 10, `outline pixels with outlines off: ${plain.ink} (on: ${seen.ink})`);
  await page.evaluate(() => {
    const view = (globalThis as any).__viewer().view;
    view.aoEnabled = false;
    view.markDirty();
  });
  const open = pixelCounts(await capture(page), yarnColor);
  assert.ok(
    open.brightness > plain.brightness + 2,
    `mean brightness ${open.brightness} without occlusion, ${plain.brightness} with`,
  );
  await page.evaluate(() => {
    const view = (globalThis as any).__viewer().view;
    view.aoEnabled = true;
    view.markDirty();
  });
  assert.equal(await setParam('outlines', true), 'ok');

  assert.equal(await setParam('backside', true), 'ok');
  const back = pixelCounts(await capture(page), yarnColor);
  assert.equal(await setParam('backside', false), 'ok');
  // Turned a half turn about the vertical axis, the fabric's left edge is where its right was.
  const tolerance = shot.width * 0.05;
  assert.ok(
    Math.abs(back.left - (shot.width - 1 - seen.right)) < tolerance,
    `${back.left} vs ${shot.width - 1 - seen.right}`,
  );
  assert.ok(
    Math.abs(back.right - (shot.width - 1 - seen.left)) < tolerance,
    `${back.right} vs ${shot.width - 1 - seen.left}`,
  );
  await page.screenshot({ path: join(downloads, 'settled.png') });
});

test('the camera orbits and pans by mouse, zooms by wheel and keys, and stops at its limits', async () => {
  const canvas = await page.evaluate(() => {
    const r = (globalThis as any).__viewer().getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const start = await viewerCamera(page);
  await page.mouse.move(canvas.x, canvas.y);
  await page.mouse.down();
  await page.mouse.move(canvas.x + 40, canvas.y + 10, { steps: 4 });
  await page.mouse.up();
  const orbited = await viewerCamera(page);
  assert.ok(Math.abs(orbited.theta - (start.theta - 40 * 0.005)) < 1e-9, `${orbited.theta}`);
  assert.ok(Math.abs(orbited.phi - (start.phi - 10 * 0.005)) < 1e-9 || orbited.phi === 0.1, `${orbited.phi}`);

  await page.mouse.down({ button: 'right' });
  await page.mouse.move(canvas.x + 80, canvas.y + 10, { steps: 2 });
  await page.mouse.up({ button: 'right' });
  const panned = await viewerCamera(page);
  assert.notDeepEqual(panned.target, orbited.target);
  assert.equal(panned.theta, orbited.theta);

  await page.mouse.wheel(0, 100);
  const wheeled = await viewerCamera(page);
  assert.ok(Math.abs(wheeled.dist - panned.dist * 1.1) < 1e-9, `${wheeled.dist}`);

  await page.focus('tesk-app >> tesk-yarn-viewer >> canvas');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('+');
  const keyed = await viewerCamera(page);
  assert.ok(keyed.theta > wheeled.theta && keyed.dist < wheeled.dist, JSON.stringify(keyed));

  await page.mouse.move(canvas.x, canvas.y);
  await page.mouse.down();
  await page.mouse.move(canvas.x, canvas.y - 3000, { steps: 3 });
  await page.mouse.up();
  await page.mouse.move(canvas.x, canvas.y);
  for (let i = 0; i < 8; i++) await page.mouse.wheel(0, -5000);
  const limits = await viewerCamera(page);
  assert.ok(Math.abs(limits.phi - (Math.PI - 0.1)) < 1e-9, `${limits.phi}`);
  assert.equal(limits.dist, 0.01);
  assert.equal(await run(page, 'tesk.sim.camera.reset'), 'ok');
  const reset = await viewerCamera(page);
  assert.ok(Math.abs(reset.phi - Math.PI / 18) < 1e-9 && reset.dist > 0.5, JSON.stringify(reset));
});

// Records every drawn frame's kind, in order, until stopKinds; kinds() reads them.
const recordKinds = () =>
  page.evaluate(() => {
    const view = (globalThis as any).__viewer().view;
    const draw = view.draw.bind(view);
    (globalThis as any).__kinds = [];
    view.draw = () => {
      const drawn = draw();
      if (drawn) (globalThis as any).__kinds.push(view.lastFrameKind);
      return drawn;
    };
  });
const kinds = () => page.evaluate(() => [...(globalThis as any).__kinds] as string[]);
const stopKinds = () => page.evaluate(() => delete (globalThis as any).__viewer().view.draw);

// Drags across the canvas a frame a step, and waits for the full frame once the camera rests.
async function dragToRest(steps: number): Promise<void> {
  const box = (await page.locator('tesk-app >> tesk-yarn-viewer >> canvas').boundingBox())!;
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(x + i * 6, y);
    await frame(page);
  }
  await page.mouse.up();
  await page.waitForFunction(() => (globalThis as any).__viewer().view.lastFrameKind === 'full');
}

test('on the software renderer a drag draws moving frames, the full frame once the camera rests, and nothing while idle', async () => {
  assert.equal(await page.evaluate(() => (globalThis as any).__viewer().view.softwareRenderer), true);
  await recordKinds();
  await dragToRest(6);
  const drawn = await kinds();
  assert.ok(drawn.includes('moving'), drawn.join(' '));
  assert.equal(drawn.at(-1), 'full');
  assert.ok(drawn.lastIndexOf('moving') < drawn.lastIndexOf('full'), drawn.join(' '));

  // The moving frame shows the yarn much as the full one does.
  const full = pixelCounts(await capture(page), yarnColor);
  const moving = await page.evaluate(() => {
    const view = (globalThis as any).__viewer().view;
    const gl = view.gl() as WebGL2RenderingContext;
    view.cameraChanged(view.camera.orbit(0.01, 0));
    view.draw();
    const [width, height] = [gl.drawingBufferWidth, gl.drawingBufferHeight];
    const data = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, data);
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { kind: view.lastFrameKind as string, width, height, data: btoa(text) };
  });
  assert.equal(moving.kind, 'moving');
  const seen = pixelCounts({ ...moving, data: new Uint8Array(Buffer.from(moving.data, 'base64')) }, yarnColor);
  assert.ok(seen.yarn > full.yarn * 0.6 && seen.yarn < full.yarn * 1.6, `moving ${seen.yarn}, full ${full.yarn}`);
  await page.waitForFunction(() => (globalThis as any).__viewer().view.lastFrameKind === 'full');

  const framesDrawn = () => page.evaluate(() => (globalThis as any).__viewer().view.framesDrawn as number);
  const rested = await framesDrawn();
  await page.waitForTimeout(400);
  assert.equal(await framesDrawn(), rested, 'nothing changed, nothing is drawn');
  // A setting of the view draws one full frame and no moving one.
  await setParam('outlines', false);
  await page.waitForFunction((n) => (globalThis as any).__viewer().view.framesDrawn > n, rested);
  await page.waitForTimeout(400);
  assert.equal(await framesDrawn(), rested + 1);
  assert.equal((await kinds()).at(-1), 'full');
  await setParam('outlines', true);
  await stopKinds();
});

test('where no name says software, the view follows what its own full frames cost', async () => {
  // Mask the renderer's and the device's names, as some webviews do, and pick the frame budget.
  const judgeAt = (budgetMs: number) =>
    page.evaluate((budget) => {
      const view = (globalThis as any).__viewer().view;
      (globalThis as any).__deps ??= view.deps;
      view.contextIsSoftware = false;
      view.deps = { ...(globalThis as any).__deps, graphicsDevice: () => null };
      view.frameCost.budgetMs = budget;
      view.frameCost.restart();
      // Two full frames at rest are timed and decide.
      for (let i = 0; i < 2; i++) {
        view.markDirty();
        view.draw();
      }
      return { software: view.softwareRenderer as boolean, cheap: view.cheapMovingFrames as boolean };
    }, budgetMs);
  const dragKinds = async () => {
    await recordKinds();
    await dragToRest(4);
    const drawn = await kinds();
    await stopKinds();
    return drawn;
  };
  try {
    // Full frames over the budget: a drag draws cheap moving frames, then the full one.
    assert.deepEqual(await judgeAt(0), { software: false, cheap: true });
    const slow = await dragKinds();
    assert.ok(slow.includes('moving') && slow.at(-1) === 'full', slow.join(' '));
    // Full frames well within it, as on a GPU: every frame of a drag is a full one.
    assert.deepEqual(await judgeAt(Infinity), { software: false, cheap: false });
    const fast = await dragKinds();
    assert.ok(fast.length > 1 && fast.every((kind) => kind === 'full'), fast.join(' '));
  } finally {
    await page.evaluate(() => {
      const view = (globalThis as any).__viewer().view;
      view.contextIsSoftware = true;
      view.deps = (globalThis as any).__deps;
      view.frameCost.budgetMs = 50;
      view.frameCost.restart();
    });
  }
});

test('two fingers pinch to zoom and twist the view a quarter turn', async () => {
  const cdp = await page.context().newCDPSession(page);
  const touch = (type: string, touchPoints: { x: number; y: number; id: number }[]) =>
    cdp.send('Input.dispatchTouchEvent', { type, touchPoints } as never);
  const c = await page.evaluate(() => {
    const r = (globalThis as any).__viewer().getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const before = await viewerCamera(page);
  await touch('touchStart', [
    { x: c.x - 50, y: c.y, id: 1 },
    { x: c.x + 50, y: c.y, id: 2 },
  ]);
  // Spread to twice the distance, then turn the pair a quarter turn about its middle.
  await touch('touchMove', [
    { x: c.x - 100, y: c.y, id: 1 },
    { x: c.x + 100, y: c.y, id: 2 },
  ]);
  await touch('touchMove', [
    { x: c.x, y: c.y - 100, id: 1 },
    { x: c.x, y: c.y + 100, id: 2 },
  ]);
  await touch('touchEnd', []);
  const after = await viewerCamera(page);
  assert.ok(Math.abs(after.dist - before.dist / 2) < 1e-6, `${after.dist} vs ${before.dist / 2}`);
  const turned = after.theta - before.theta;
  assert.ok(Math.abs(Math.abs(turned) - Math.PI / 2) < 1e-6, `${turned}`);
  await run(page, 'tesk.sim.camera.reset');
});

test('captures take the CSS size times the scale, one at a time, and refuse past the device', async () => {
  const css = await page.evaluate(() => {
    const r = (globalThis as any).__viewer().getBoundingClientRect();
    return { width: Math.round(r.width), height: Math.round(r.height) };
  });
  const half = await capture(page, 0.5);
  assert.deepEqual([half.width, half.height], [Math.round(css.width / 2), Math.round(css.height / 2)]);
  const two = await page.evaluate(async () => {
    const viewer = (globalThis as any).__viewer();
    const first = viewer.captureImage(2);
    const second = await viewer.captureImage(1).then(
      () => 'taken',
      (e: Error) => e.message,
    );
    const image = await first;
    return { second, size: [image.width, image.height] };
  });
  assert.equal(two.second, 'A picture was asked for while another was still being taken.');
  assert.deepEqual(two.size, [css.width * 2, css.height * 2]);
  assert.equal(await captureError(page, 0), 'The scale of the picture is 0; it must be above zero.');
  assert.match(
    await captureError(page, 40),
    /^The picture would be \d+ by \d+ pixels; this graphics device takes up to \d+ by \d+\.$/,
  );
  // The view is back at its own size for the next frame.
  await frame(page);
  const size = await page.evaluate(() => {
    const canvas = (globalThis as any).__viewer().shadowRoot.querySelector('canvas');
    return [canvas.width, canvas.height];
  });
  assert.deepEqual(size, [css.width, css.height]);
});

test('the view exports PNG, JPEG and BMP pictures at the chosen resolution', async () => {
  const css = await page.evaluate(() => {
    const r = (globalThis as any).__viewer().getBoundingClientRect();
    return { width: Math.round(r.width), height: Math.round(r.height) };
  });
  for (const [format, resolution, scale, kind] of [
    ['png', 'medium', 1, 'PNG'],
    ['jpg', 'low', 0.5, 'JPEG'],
    ['bmp', 'high', 2, 'BMP'],
  ] as const) {
    const [download, result] = await Promise.all([
      page.waitForEvent('download'),
      run(page, 'tesk.sim.exportImage', { format, resolution }),
    ]);
    assert.equal(result, 'ok');
    assert.match(
      download.suggestedFilename(),
      new RegExp(`^tesk-sim_\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.${format}$`),
    );
    const file = join(downloads, download.suggestedFilename());
    await download.saveAs(file);
    const identified = execFileSync('identify', ['-format', '%m %w %h', file], { encoding: 'utf8' });
    // identify names the BMP version it read (BMP3 for the Windows 3 header).
    assert.match(
      identified,
      new RegExp(`^${kind}\\d? ${Math.round(css.width * scale)} ${Math.round(css.height * scale)}$`),
    );
  }
  assert.match(
    await run(page, 'tesk.sim.exportImage', { format: 'gif', resolution: 'low' }),
    /^tesk\.sim\.exportImage expects/,
  );
});

test('a run on the CPU back end steps; hiding drops it and keeps the picture; a chart edit returns to the chart', async () => {
  assert.equal(await setParam('solverBackend', 'cpu'), 'ok');
  assert.equal(await run(page, 'tesk.sim.run'), 'ok');
  await page.waitForFunction(() => /^Step \d+\/\d+/.test((globalThis as any).__status() ?? ''), undefined, {
    timeout: 60_000,
  });
  assert.equal(await page.evaluate(() => (globalThis as any).__sim().stage), 'running');
  // Leaving the simulation tab hides the view.
  await openPanelTab(page, 'charting');
  const hidden = await page.evaluate(() => ({
    stage: (globalThis as any).__sim().stage,
    backend: (globalThis as any).__viewer().session.runner.backend,
    drawn: (globalThis as any).__viewer().view.hasYarn(),
  }));
  assert.deepEqual(hidden, { stage: 'relaxed', backend: null, drawn: true });
  await openPanelTab(page, 'simulation');
  const shown = pixelCounts(await capture(page), yarnColor);
  assert.ok(shown.yarn > 1000, `the kept picture: ${shown.yarn} yarn pixels`);

  await page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    chart.setStitch(0, 0, 'purl', chart.yarns[0].id);
  });
  await page.waitForFunction(() => (globalThis as any).__viewer() === null);
  assert.equal(await page.evaluate(() => (globalThis as any).__sim().stage), 'off');
});

test('lighting follows the camera: a straight tube matches the shading model at its middle from two heights', async () => {
  await enterSwatch(page, 4, 4);
  assert.equal(await setParam('plainTubes', true), 'ok');
  assert.equal(await setParam('outlines', false), 'ok');
  const yarn = await page.evaluate(() => {
    const viewer = (globalThis as any).__viewer();
    const first = (globalThis as any).__chart().yarns[0];
    const count = 41;
    const positions = Float32Array.from({ length: count * 3 }, (_, i) => (i % 3 === 0 ? (i / 3 - 20) * 0.05 : 0));
    const lines = {
      positions,
      curveLengths: Uint32Array.from([count]),
      colorRunLengths: Uint32Array.from([count]),
      colorRunYarnIds: [first.id],
      yarnRadius: 0.2,
      pinnedIndices: new Uint32Array(0),
    };
    viewer.view.aoEnabled = false;
    viewer.view.setupYarn(lines, 0.0254);
    viewer.view.frameOn(positions);
    return { color: first.color as string, sheen: first.model.sheen as number };
  });
  for (const phi of [Math.PI / 18, Math.PI / 3]) {
    const drawn = await page.evaluate((p) => {
      const view = (globalThis as any).__viewer().view;
      view.camera.phi = p;
      view.camera.dist = 1.5;
      view.markDirty();
      return view.camera.eye() as number[];
    }, phi);
    const shot = await capture(page);
    const [cx, cy] = [Math.floor(shot.width / 2), Math.floor(shot.height / 2)];
    const at = (cy * shot.width + cx) * 4;
    const pixel = [shot.data[at]!, shot.data[at + 1]!, shot.data[at + 2]!];
    const expected = tubeCentreColour(yarn.color, yarn.sheen, [0, drawn[1]! / 1.5, drawn[2]! / 1.5]);
    const worst = Math.max(...pixel.map((v, i) => Math.abs(v - expected[i]!)));
    assert.ok(
      worst <= 4,
      `at phi ${phi.toFixed(3)}: drawn ${pixel.join(', ')}, model ${expected.map((v) => v.toFixed(1)).join(', ')}`,
    );
  }
  assert.equal(await setParam('plainTubes', false), 'ok');
  assert.equal(await setParam('outlines', true), 'ok');
  assert.equal(await run(page, 'tesk.sim.exit'), 'ok');
  await page.waitForFunction(() => (globalThis as any).__viewer() === null);
});

test('a lost drawing surface records the crash and the view says why', async () => {
  await enterSwatch(page, 4, 4);
  await page.evaluate(() => (globalThis as any).__viewer().view.gl().getExtension('WEBGL_lose_context').loseContext());
  await page.waitForFunction(() => (globalThis as any).__sim().simCrashed);
  const reason = 'The graphics device was lost: the 3D view lost its drawing surface.';
  assert.equal(await page.evaluate(() => (globalThis as any).__sim().simCrashReason.sentence), reason);
  await page.waitForFunction((text) => (globalThis as any).__status() === text, reason);
  assert.equal(await captureError(page, 1), 'A picture was asked for after the drawing surface was lost.');
  assert.ok(consoleLines.some((line) => line.includes('tesk yarn view: the WebGL context was lost')));
});
