import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkedCap } from '../system-runtime-profile/runtime-profile.ts';
import { detectDeviceClass, markDeviceClass, profileFor, type DeviceProbe } from './device-class.ts';

test('device class: the first rule that applies wins', () => {
  const cases: Array<[DeviceProbe, string, string]> = [
    [{ query: () => '?profile=tablet', maxTouchPoints: () => 5 }, 'tablet', 'override:query'],
    [{ query: () => '?profile=phone', setting: () => 'mobile' }, 'mobile', 'override:settings'],
    [{ platform: () => 'MacIntel', maxTouchPoints: () => 5 }, 'tablet', 'feature:iPadOS'],
    [
      { matchMedia: () => true, screen: () => ({ width: 1024, height: 768 }) },
      'tablet',
      'feature:matchMedia(coarse)+screen',
    ],
    [{ matchMedia: () => true, screen: () => ({ width: 390, height: 844 }) }, 'mobile', 'feature:matchMedia(coarse)'],
    // A touch-screen laptop whose main pointer is a mouse.
    [
      { userAgent: () => 'Windows NT 10.0', matchMedia: () => false, maxTouchPoints: () => 10 },
      'mobile',
      'feature:maxTouchPoints',
    ],
    [
      {
        matchMedia: () => {
          throw new Error('no media queries');
        },
        userAgent: () => 'Linux; ANDROID 14',
      },
      'mobile',
      'fallback:ua',
    ],
    [{}, 'desktop', 'default:desktop'],
  ];
  for (const [probe, deviceClass, path] of cases) assert.deepEqual(detectDeviceClass(probe), { deviceClass, path });
});

test('the class is marked once; the values follow the class', () => {
  const attrs = new Map<string, string>();
  const root = {
    getAttribute: (name: string) => attrs.get(name) ?? null,
    setAttribute: (name: string, value: string) => void attrs.set(name, value),
  };
  markDeviceClass(root, 'tablet');
  markDeviceClass(root, 'tablet');
  assert.throws(() => markDeviceClass(root, 'desktop'), {
    message: "Device class already set to 'tablet', cannot change to 'desktop'",
  });
  assert.deepEqual(
    (['mobile', 'tablet', 'desktop'] as const).map((c) => [
      profileFor(c).normalFpsCap,
      profileFor(c).memoryBudgetFactor,
      profileFor(c).tileRestoreBatchSize,
    ]),
    [
      [30, 0.25, 16],
      [60, 0.35, 24],
      [60, 0.5, 32],
    ],
  );
});

test('runtime caps: missing takes the default, others must be one of 12, 30, 60, 120', () => {
  assert.equal(checkedCap('normalFpsCap', undefined, 60), 60);
  assert.equal(checkedCap('ecoFpsCap', 12, 60), 12);
  assert.throws(() => checkedCap('normalFpsCap', 0, 60), { message: 'runtime-profile: invalid normalFpsCap value 0' });
  assert.throws(() => checkedCap('normalFpsCap', Infinity, 60), {
    message: 'runtime-profile: invalid normalFpsCap value Infinity',
  });
  assert.throws(() => checkedCap('ecoFpsCap', 45, 12), {
    message: 'runtime-profile: unsupported ecoFpsCap value 45; expected one of 12, 30, 60, 120',
  });
});
