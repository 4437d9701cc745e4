import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { commitText, displayText, pressKey, stepBuffer, type KeypadKey } from './keypad-buffer.ts';
import { buildLut, evaluateLut, insertionIndex, movePoint, normalizePoints, type CurvePoint } from './curve-spline.ts';
import {
  fromNormalized,
  numberText,
  parseTypedNumber,
  snap,
  snapAndClamp,
  tickCount,
  toNormalized,
  type SliderScale,
} from './slider-scale.ts';

const near = (actual: number, expected: number, tolerance = 1e-3, what = '') =>
  assert.ok(
    Math.abs(actual - expected) <= tolerance,
    `${what ? `${what}: ` : ''}${actual} is not within ${tolerance} of ${expected}`,
  );

describe('slider scales', () => {
  test('positions and values round-trip on each scale', () => {
    const cases: [string, SliderScale, number, number][] = [
      ['linear', { min: 0, max: 200, scale: 'linear' }, 50, 0.25],
      ['linear above max', { min: 0, max: 200, scale: 'linear' }, 500, 1],
      ['exp, gamma 1', { min: 1, max: 1000, scale: 'exp' }, 31.6228, 0.5],
      ['exp, gamma 2', { min: 1, max: 1000, scale: 'exp', expGamma: 2 }, 5.6234, 0.5],
      [
        'exp through stops',
        {
          min: 1,
          max: 100,
          scale: 'exp',
          expStops: [
            { value: 1, t: 0 },
            { value: 10, t: 0.8 },
            { value: 100, t: 1 },
          ],
        },
        10,
        0.8,
      ],
    ];
    for (const [name, scale, value, position] of cases) {
      near(toNormalized(value, scale), position, 1e-3, name);
      if (position < 1) near(fromNormalized(position, scale), value, 1e-3 * value, name);
    }
    assert.equal(toNormalized(5, { min: 3, max: 3, scale: 'linear' }), 0, 'an empty range sits at 0');
    assert.equal(toNormalized(0.5, { min: 1, max: 10, scale: 'exp' }), 0, 'below min sits at 0');
  });

  test('invalid exponential settings fail with their texts', () => {
    const stops = (...s: [number, number][]) => s.map(([value, t]) => ({ value, t }));
    const cases: [Partial<SliderScale>, string][] = [
      [{ min: 10, max: 10 }, 'tolva-slider: exp scale requires max > min'],
      [{ min: 0, max: 10 }, 'tolva-slider: exp scale requires min > 0'],
      [{ expGamma: 0 }, 'tolva-slider: expGamma must be > 0'],
      [{ expStops: stops([1, 0]) }, 'tolva-slider: expStops must include at least two endpoints'],
      [{ expStops: stops([2, 0], [100, 1]) }, 'tolva-slider: expStops must start with { value: min, t: 0 }'],
      [{ expStops: stops([1, 0], [100, 0.9]) }, 'tolva-slider: expStops must end with { value: max, t: 1 }'],
      [
        { expStops: stops([1, 0], [50, 0.5], [40, 0.6], [100, 1]) },
        'tolva-slider: expStops values must be strictly increasing',
      ],
      [
        { expStops: stops([1, 0], [50, 0.5], [60, 0.5], [100, 1]) },
        'tolva-slider: expStops t must be strictly increasing',
      ],
      [{ min: -1, expStops: stops([-1, 0], [50, 0.5], [100, 1]) }, 'tolva-slider: expStops values must be > 0'],
      [{ expStops: stops([1, 0], [50, 1.5], [100, 1]) }, 'tolva-slider: expStops t must be within [0,1]'],
    ];
    for (const [settings, message] of cases) {
      const scale: SliderScale = { min: 1, max: 100, scale: 'exp', ...settings };
      assert.throws(() => toNormalized(10, scale), { message });
      assert.throws(() => fromNormalized(0.5, scale), { message });
    }
  });

  test('snapping keeps the step decimals; typed text reads "," as "."', () => {
    const cases: [number, number, number, number][] = [
      // value, min, step, snapped
      [1.3, 0, 0.25, 1.25],
      [0.1 + 0.2, 0, 0.1, 0.3],
      [7.4, 1, 2, 7],
      [1.23456, 0, 0.001, 1.235],
      [5.5, 0, 0, 5.5],
    ];
    for (const [value, min, step, snapped] of cases) assert.equal(snap(value, min, step), snapped);
    assert.equal(snapAndClamp(12.6, 0, 10, 1), 10);
    assert.equal(numberText(1.5, 0.25), '1.50');
    assert.equal(numberText(3, 1), '3');
    assert.deepEqual(['1,3', ' 2.5 ', '-.5', 'abc', '', '1,2,3', 'Infinity', '1e3'].map(parseTypedNumber), [
      1.3,
      2.5,
      -0.5,
      undefined,
      undefined,
      undefined,
      undefined,
      1000,
    ]);
    assert.deepEqual([tickCount(0, 100, 1), tickCount(0, 100, 10), tickCount(0, 1, 0)], [0, 11, 0]);
  });
});

describe('curve spline', () => {
  test('normalising clamps, sorts and adds the missing ends', () => {
    assert.deepEqual(normalizePoints([{ x: 0.2, y: 0.7 }]), [
      { x: 0, y: 0 },
      { x: 0.2, y: 0.7 },
      { x: 1, y: 1 },
    ]);
    assert.deepEqual(
      normalizePoints([
        { x: 1.5, y: -1 },
        { x: 0, y: 2 },
      ]),
      [
        { x: 0, y: 1 },
        { x: 1, y: 0 },
      ],
    );
    assert.deepEqual(normalizePoints([]), [
      { x: 0, y: 0 },
      { x: 1, y: 1 },
    ]);
  });

  test('the table follows the spline through its points and stays in [0, 1]', () => {
    const identity = buildLut(normalizePoints([]), 256);
    assert.equal(identity.length, 256);
    for (const j of [0, 64, 128, 255]) near(identity[j]!, j / 255, 1e-6);
    // A point on the identity leaves the table unchanged.
    assert.deepEqual(buildLut(normalizePoints([{ x: 0.5, y: 0.5 }]), 256), identity);

    const bent = normalizePoints([{ x: 0.25, y: 0.75 }]);
    const lut = buildLut(bent, 5);
    near(lut[1]!, 0.75, 1e-6);
    assert.equal(lut[2], 1, 'the spline overshoots past the point and is clamped');
    const steep = buildLut(
      normalizePoints([
        { x: 0.1, y: 1 },
        { x: 0.2, y: 0 },
      ]),
      64,
    );
    assert.ok(
      [...steep].every((y) => y >= 0 && y <= 1),
      'overshoot is clamped',
    );
    assert.deepEqual([...buildLut([{ x: 0.3, y: 1.4 }], 3)], [1, 1, 1]);
    assert.deepEqual([...buildLut([], 3)], [0, 0.5, 1]);
    near(evaluateLut(buildLut(bent, 256), 0.25), 0.75, 2e-3);
    assert.equal(evaluateLut(identity, 2), 1);
  });

  test('points move within their neighbours and the ends only vertically', () => {
    const points: CurvePoint[] = [
      { x: 0, y: 0 },
      { x: 0.5, y: 0.5 },
      { x: 1, y: 1 },
    ];
    assert.deepEqual(movePoint(points, 0, 0.3, -2, true)[0], { x: 0, y: 0 });
    assert.deepEqual(movePoint(points, 0, 0.3, 0.2, false)[0], { x: 0.3, y: 0.2 });
    assert.deepEqual(movePoint(points, 0, 0.7, 0.2, false)[0], { x: 0.499, y: 0.2 });
    assert.deepEqual(movePoint(points, 1, -3, 3, true)[1], { x: 0.001, y: 1 });
    assert.equal(insertionIndex(points, 0.25), 1);
    assert.equal(insertionIndex(points, 0.5004), undefined);
  });
});

describe('keypad buffer', () => {
  const type = (keys: KeypadKey[], from = '') => keys.reduce(pressKey, from);

  test('keys build the text the display shows', () => {
    const cases: [KeypadKey[], string][] = [
      [['0', '5'], '5'],
      [['-'], '-0'],
      [['.'], '0.'],
      [['1', '.', '5', '.'], '1.5'],
      [['1', '-', '-'], '1'],
      [['1', '2', 'Backspace'], '1'],
      [['Backspace'], '0'],
    ];
    for (const [keys, shown] of cases) assert.equal(displayText(type(keys)), shown, keys.join(' '));
  });

  test('steps snap to the step from min and clamp; commits refuse what is no number', () => {
    const limits = { min: '0', max: '10', step: '0.5' };
    assert.equal(stepBuffer('0.3', '', 1, limits), '1');
    assert.equal(stepBuffer('0.3', '', -1, limits), '0');
    assert.equal(stepBuffer('', '7', 1, limits), '0.5', 'an empty buffer reads as 0');
    assert.equal(stepBuffer('-', '7', 1, limits), '7.5', 'a buffer that is no number steps from the value');
    assert.equal(stepBuffer('x', 'y', -1, {}), '-1');
    assert.equal(stepBuffer('10', '', 1, limits), '10');
    assert.equal(commitText('0.', limits), '0');
    assert.equal(commitText('3.3', limits), '3.5');
    assert.equal(commitText('42', limits), '10');
    assert.equal(commitText('0.12', { step: '0.1', min: '0.05' }), '0.15', 'the grid starts at min');
    assert.equal(commitText('', limits), undefined);
    assert.equal(commitText('-', limits), undefined);
  });
});
