import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RenderLoop } from './render-loop.ts';

function setup() {
  const errors: unknown[][] = [];
  const lines: string[] = [];
  const loop = new RenderLoop({
    requestAnimationFrame: () => 1,
    cancelAnimationFrame: () => undefined,
    now: () => 0,
    setInterval: () => 1,
    clearInterval: () => undefined,
    console: { log: (line: string) => void lines.push(line), error: (...args: unknown[]) => void errors.push(args) },
  });
  const calls: Array<[string, number]> = [];
  loop.register((_t, delta) => void calls.push(['update', delta]), 'update');
  loop.register((_t, delta) => void calls.push(['render', delta]), 'render');
  let time = 1000;
  const run = async (frames: number, deltaMs: number) => {
    for (let n = 0; n < frames; n++) {
      time += deltaMs;
      await loop.frame(time);
    }
  };
  loop.start_loop();
  return { loop, calls, errors, lines, run, first: () => loop.frame(time) };
}

test('the median of sixteen frame deltas gives the refresh tier; long deltas are not sampled', async () => {
  for (const [deltaMs, tier] of [
    [8.3, 120],
    [16.7, 60],
    [33, 30],
  ] as const) {
    const { loop, run, first } = setup();
    await first();
    await run(15, deltaMs);
    assert.equal(loop.getTierHz(), null, 'fifteen deltas are not enough');
    await run(1, 60);
    assert.equal(loop.getTierHz(), null, 'a 60 ms delta is not sampled');
    await run(1, deltaMs);
    assert.equal(loop.getTierHz(), tier, `${deltaMs} ms`);
  }
});

test('with cap 60 on a 120 Hz display, renders come every second frame with the time since the last render', async () => {
  const { loop, calls, run, first } = setup();
  loop.setFrameRateLimit(60);
  await first();
  await run(16, 8.33);
  assert.equal(loop.getFrameStats().stride, 2);
  calls.length = 0;
  await run(6, 8.33);
  const renders = calls.filter(([phase]) => phase === 'render');
  assert.equal(renders.length, 3);
  for (const [, delta] of renders) assert.ok(Math.abs(delta - 0.01666) < 0.0001, String(delta));
  assert.ok(
    calls.filter(([phase]) => phase === 'update').every(([, delta]) => delta === 1 / 60),
    'updates use the fixed step',
  );
});

test('a 2 s pause counts as 0.25 s and runs at most 5 update steps', async () => {
  const { loop, calls, run, first } = setup();
  loop.setFrameRateLimit(60);
  await first();
  calls.length = 0;
  await run(1, 2000);
  assert.equal(calls.filter(([phase]) => phase === 'update').length, 5);
  assert.deepEqual(
    calls.filter(([phase]) => phase === 'render'),
    [['render', 0.25]],
  );
});

test('caps must be positive and divide the detected tier', async () => {
  const { loop, run, first } = setup();
  assert.throws(() => loop.setFrameRateLimit(0), { message: '[RenderLoop] Invalid frame rate limit: 0' });
  await first();
  await run(16, 16.7);
  assert.throws(() => loop.setFrameRateLimit(45), { message: '[RenderLoop] Unsupported cap 45 for tier 60' });
  assert.throws(() => loop.setFrameRateLimit(120), { message: '[RenderLoop] Unsupported cap 120 for tier 60' });
  loop.setFrameRateLimit(12);
  assert.equal(loop.getFrameStats().stride, 5);
});

test('a failing callback is logged and the next one still runs; statistics bucket the render deltas', async () => {
  const { loop, calls, errors, lines, run, first } = setup();
  loop.register(() => {
    throw new Error('broken');
  }, 'update');
  loop.register(() => void calls.push(['after', 0]), 'update');
  await first();
  await run(2, 16);
  assert.equal(errors[0]?.[0], '[RenderLoop] Error in callback:');
  assert.equal(calls.filter(([phase]) => phase === 'after').length, 3);
  loop.logFrameStatsOnce();
  assert.equal(
    lines[0],
    '[RenderLoop] tier=n/a target=var stride=n/a renders=3 raf=3 window=2 | 0-9ms:0% 9-13ms:0% 13-17ms:100% 17-21ms:0% 21-25ms:0% 25-33ms:0% 33-50ms:0% 50-100ms:0%',
  );
});
