import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TopicBus } from '../system-events/event-bus.ts';
import { ECO_MODE_CHANGED } from './api.ts';
import { EcoMode } from './eco-mode.ts';
import { isActivity } from './input-activity.ts';

function setup(tier: number | null = 60) {
  let now = 0;
  let idle: { at: number; callback: () => void } | null = null;
  const caps: number[] = [];
  const heard: string[] = [];
  const bus = new TopicBus();
  bus.subscribe(ECO_MODE_CHANGED, (change) => heard.push(change.enabled ? `on ${change.fps}` : 'off'));
  const eco = new EcoMode(
    { getTierHz: () => tier, setFrameRateLimit: (fps) => void caps.push(fps ?? 0) },
    bus,
    {
      now: () => now,
      setTimeout: (callback, ms) => (idle = { at: now + ms, callback }),
      clearTimeout: () => (idle = null),
    },
    { error: () => undefined },
  );
  const advance = (ms: number) => {
    const end = now + ms;
    while (idle && idle.at <= end) {
      const due = idle;
      idle = null;
      now = due.at;
      due.callback();
    }
    now = end;
  };
  return { eco, caps, heard, advance };
}

test('thirty seconds without input turn eco mode on; a key press turns it off', () => {
  const { eco, caps, heard, advance } = setup(60);
  advance(29_999);
  assert.equal(eco.isEnabled(), false);
  advance(1);
  assert.deepEqual([eco.isEnabled(), caps, heard], [true, [12], ['on 12']]);
  eco.onActivity();
  assert.deepEqual([eco.isEnabled(), caps, heard], [false, [12, 60], ['on 12', 'off']]);
  const slow = setup(30);
  slow.advance(30_000);
  slow.eco.disable();
  assert.deepEqual(slow.caps, [30, 30], 'at 30 Hz both caps are 30');
});

test('after a manual disable the cool-down delays the idle timer; hiding the page forces eco on', () => {
  const { eco, heard, advance } = setup(60);
  eco.enable();
  advance(25_000);
  eco.disable();
  advance(5_000 + 29_999);
  assert.equal(eco.isEnabled(), false, 'the timer at 30 s found the cool-down and restarted');
  advance(1);
  assert.equal(eco.isEnabled(), true);
  eco.disable();
  eco.enable(true);
  assert.deepEqual(heard, ['on 12', 'off', 'on 12', 'off', 'on 12']);
});

test('config is checked; hovering is not activity', () => {
  const { eco } = setup();
  assert.throws(() => eco.setConfig({ idleMs: -1 }), { message: '[service-eco-mode] invalid idleMs' });
  assert.throws(() => eco.setConfig({ fps: 45 }), {
    message: '[service-eco-mode] invalid fps (allowed: 12, 30, 60, 120)',
  });
  eco.setConfig({ fps: 30, idleMs: 1000 });
  assert.deepEqual(eco.getConfig(), { idleMs: 1000, fps: 30 });
  assert.equal(isActivity('input:pointer:move', { buttons: 0 }), false);
  assert.equal(isActivity('input:pointer:move', { buttons: 1 }), true);
  assert.equal(isActivity('input:key:down', {}), true);
});
