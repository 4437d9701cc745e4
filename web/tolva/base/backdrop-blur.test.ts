import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BackdropSupport,
  backdropSupportOf,
  BLUR_FRAME_BUDGET_MS,
  COMPOSITOR_REPORT_KEY,
  compositorDrawsBlur,
  measureBlurCost,
  styleEngineBlurs,
  surfaceForCost,
  type FrameSource,
} from './backdrop-blur.ts';

/** Frames that take `plain` ms, or `blurred` ms while the probe layer is blurred; `drift` adds
 *  to every frame as the probe goes on, as a page still busy with other work would. */
function frames(plain: number, blurred: number, drift = 0): FrameSource {
  let time = 0;
  let blur = false;
  let frame = 0;
  return {
    nextFrame: async () => (time += (blur ? blurred : plain) + drift * frame++),
    setBlurred: (value) => (blur = value),
  };
}

test('the blur is affordable when it adds no more than a frame, even on a page whose frames drift', async () => {
  const cases: [string, FrameSource, 'glass' | 'opaque'][] = [
    ['a GPU that blurs for free', frames(16.7, 16.7), 'glass'],
    ['a blur that costs a few milliseconds', frames(16.7, 22), 'glass'],
    ['the software compositor (measured: 50-100 ms)', frames(16.7, 80), 'opaque'],
    ['SwiftShader (measured: 150-180 ms)', frames(16.7, 170), 'opaque'],
    ['a busy page that blurs for free', frames(16.7, 16.7, 3), 'glass'],
  ];
  for (const [name, source, expected] of cases) {
    const cost = await measureBlurCost(source);
    assert.equal(surfaceForCost(cost), expected, `${name}: ${cost} ms`);
  }
  assert.equal(surfaceForCost(BLUR_FRAME_BUDGET_MS), 'glass');
});

test('a style engine without backdrop-filter, prefixed or not, never gets glass', () => {
  const supports = (known: string[]) => ({ supports: (property: string) => known.includes(property) });
  assert.equal(styleEngineBlurs(supports(['backdrop-filter'])), true);
  assert.equal(styleEngineBlurs(supports(['-webkit-backdrop-filter'])), true);
  assert.equal(styleEngineBlurs(supports([])), false);
  assert.equal(styleEngineBlurs(undefined), false);
});

test("a host's compositor report: glass only when accelerated on a hardware GL renderer", () => {
  const cases: [string, boolean, string, boolean][] = [
    ['a desktop GPU', true, 'Mesa Intel(R) UHD Graphics 620 (KBL GT2)', true],
    ['a discrete GPU', true, 'NVIDIA GeForce RTX 3060/PCIe/SSE2', true],
    ['llvmpipe under Xvfb', true, 'llvmpipe (LLVM 15.0.6, 256 bits)', false],
    ['softpipe', true, 'softpipe', false],
    ['SwiftShader', true, 'Google SwiftShader', false],
    ['compositing switched off', false, 'Mesa Intel(R) UHD Graphics 620', false],
    ['no GL context at all', true, '', false],
    ['a renderer of blanks', true, '   ', false],
  ];
  for (const [name, accelerated, glRenderer, glass] of cases)
    assert.equal(compositorDrawsBlur({ accelerated, glRenderer }), glass, name);
});

test('a host that cannot vouch for the blur keeps every surface opaque, before and after the probe', async () => {
  // A window whose style engine knows the blur and whose frames are free: the probe alone says glass.
  const fakeWindow = (): Window => {
    let time = 0;
    const body = { append() {} };
    const layer = { setAttribute() {}, remove() {}, getContext: () => null, style: { cssText: '', setProperty() {} } };
    return {
      CSS: { supports: () => true },
      document: { body, createElement: () => layer },
      requestAnimationFrame: (callback: (time: number) => void) => {
        queueMicrotask(() => callback((time += 16.7)));
        return 0;
      },
      setTimeout: () => 0,
    } as unknown as Window;
  };
  const probed = new BackdropSupport(fakeWindow());
  assert.equal(await probed.probe(), 'glass', 'the probe alone');

  const seen: string[] = [];
  probed.subscribe((surface) => seen.push(surface));
  probed.reportCompositor({ accelerated: true, glRenderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' });
  assert.equal(probed.surface, 'opaque', 'a report after the probe turns glass opaque');
  assert.deepEqual(seen, ['glass', 'opaque']);

  const reportedFirst = new BackdropSupport(fakeWindow());
  reportedFirst.reportCompositor({ accelerated: false, glRenderer: 'Mesa Intel(R) UHD Graphics 620' });
  assert.equal(await reportedFirst.probe(), 'opaque', 'a report before the probe');

  const vouched = new BackdropSupport(fakeWindow());
  vouched.reportCompositor({ accelerated: true, glRenderer: 'Mesa Intel(R) UHD Graphics 620' });
  assert.equal(await vouched.probe(), 'glass', 'a hardware compositor leaves the choice to the probe');

  // The start code leaves the report under a key of the window without loading this module.
  const leftByStart = Object.assign(fakeWindow(), {
    [COMPOSITOR_REPORT_KEY]: { accelerated: false, glRenderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' },
  });
  assert.equal(await backdropSupportOf(leftByStart).probe(), 'opaque', 'a report left by the start code');
});
