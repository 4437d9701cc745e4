import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BLUR_FRAME_BUDGET_MS,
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
