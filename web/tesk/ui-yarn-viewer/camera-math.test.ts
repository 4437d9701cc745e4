import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { curveLineIndices, frustumPlanes, lookAt, mat4Invert, multiply, perspective, transformPoint } from './mat4.ts';
import { DIST_MAX, DIST_MIN, OrbitCamera, PHI_MAX, yarnNearFar } from './orbit-camera.ts';
import { nextRingLevel, RING_SAMPLE_LEVELS } from './ring-levels.ts';
import { boxCulled, drawRuns } from './yarn-frames.ts';

const near = (a: number, b: number, eps = 1e-5) => assert.ok(Math.abs(a - b) < eps, `${a} vs ${b}`);

describe('matrices', () => {
  it('project a point in front of the camera into the unit cube, and the inverse undoes the product', () => {
    const view = lookAt([0, 0, 5], [0, 0, 0], [0, 1, 0]);
    const proj = perspective(Math.PI / 4, 1.5, 1, 10);
    const mvp = multiply(proj, view);
    const centre = transformPoint(mvp, [0, 0, 0]);
    near(centre[0], 0);
    near(centre[1], 0);
    // Depth 5 between near 1 and far 10, in OpenGL's -1..1.
    near(centre[2], (10 + 1) / (10 - 1) - (2 * 10 * 1) / (9 * 5));
    const back = transformPoint(mat4Invert(mvp), centre);
    [0, 0, 0].forEach((v, i) => near(back[i]!, v, 1e-4));
    assert.throws(() => mat4Invert(new Float32Array(16)), /^Error: mat4Invert: singular matrix$/);
  });

  it('frustum planes keep what the camera sees and cull a box behind it', () => {
    const mvp = multiply(perspective(Math.PI / 4, 1, 0.1, 100), lookAt([0, 0, 5], [0, 0, 0], [0, 1, 0]));
    const planes = frustumPlanes(mvp);
    assert.equal(boxCulled(planes, [-1, -1, -1, 1, 1, 1], 0, 0), false);
    assert.equal(boxCulled(planes, [-1, -1, 8, 1, 1, 9], 0, 0), true);
    // Grown by a radius that reaches into view, the box behind stays.
    assert.equal(boxCulled(planes, [0, 0, 5.5, 0, 0, 5.5], 0, 1), false);
  });

  it('curve line indices pair points along each curve and refuse lengths that do not add up', () => {
    assert.deepEqual([...curveLineIndices(5, [3, 2])], [0, 1, 1, 2, 3, 4]);
    assert.throws(() => curveLineIndices(6, [3, 2]), /curveLineIndices: curves cover 5 of 6 points/);
  });
});

describe('the orbit camera', () => {
  it('stops at its limits and ignores deltas that are not finite', () => {
    const camera = new OrbitCamera();
    camera.orbit(0, -1e6);
    near(camera.phi, PHI_MAX);
    camera.wheel(1e9);
    assert.equal(camera.dist, DIST_MAX);
    camera.zoomByFactor(1e-9);
    assert.equal(camera.dist, DIST_MIN);
    const before = JSON.stringify(camera);
    for (const bad of [NaN, Infinity, -Infinity]) {
      assert.equal(camera.orbit(bad, 0), false);
      assert.equal(camera.pan(0, bad), false);
      assert.equal(camera.wheel(bad), false);
      assert.equal(camera.zoomByFactor(bad), false);
      assert.equal(camera.twist(bad), false);
    }
    assert.equal(JSON.stringify(camera), before);
  });

  it('frames points from 1.2 box diagonals and pans across the view', () => {
    const camera = new OrbitCamera();
    camera.frame([0, 0, 0, 4, 3, 0]);
    assert.deepEqual(camera.target, [2, 1.5, 0]);
    near(camera.dist, 6);
    const eye = camera.eye();
    near(Math.hypot(eye[0] - 2, eye[1] - 1.5, eye[2]), 6);
    camera.pan(10, 0);
    // Dragging right moves the target left along the screen's x (here -x), by 0.002 x distance a pixel.
    near(camera.target[0], 2 - 10 * 0.002 * 6, 1e-9);
  });

  it('shows the back side as a half turn about Y through the fabric centre', () => {
    const camera = new OrbitCamera();
    camera.frame([0, 0, 0, 4, 2, 1]);
    const p = transformPoint(camera.model(true), [1, 0.5, 1]);
    assert.deepEqual(
      p.map((v) => Math.round(v * 1e6) / 1e6),
      [3, 0.5, 0],
    );
  });
});

describe('near and far planes', () => {
  it('hold the yarn range: far just past the farthest point, near inside the frustum corner', () => {
    const { near: n, far } = yarnNearFar({ nearest: 2, farthest: 10 }, 1);
    near(far, 10.1);
    const l = Math.tan(Math.PI / 8);
    near(n, 2 * (1 / Math.sqrt(1 + l * l * 2)) * 0.9);
    // With the eye inside the yarn, near stays a small fraction of far.
    near(yarnNearFar({ nearest: 0, farthest: 10 }, 1).near, 10.1 * 0.0001);
  });
});

describe('ring sample levels', () => {
  it('rise step by step when zooming in and fall only 15 % below a switch width', () => {
    let level = 0;
    const seen: number[] = [];
    for (const width of [3, 7, 12, 18, 28, 40, 60]) {
      level = nextRingLevel(width, level);
      seen.push(RING_SAMPLE_LEVELS[level]!);
    }
    assert.deepEqual(seen, [4, 6, 8, 12, 16, 24, 32]);
    // Just under a switch width keeps the level; 15 % under lowers it.
    assert.equal(nextRingLevel(47, 6), 6);
    assert.equal(nextRingLevel(48 * 0.84, 6), 5);
    assert.equal(nextRingLevel(5.7, 0), 0);
    assert.equal(nextRingLevel(5.8, 0), 1);
  });
});

describe('culling runs', () => {
  it('bridge up to four culled chunks and end a run at the fifth', () => {
    const v = (s: string) => [...s].map((c) => c === '1');
    assert.deepEqual(drawRuns(v('1000010')), [[0, 5]]);
    assert.deepEqual(drawRuns(v('10000010')), [
      [0, 0],
      [6, 6],
    ]);
    assert.deepEqual(drawRuns(v('0001000')), [[3, 3]]);
    assert.deepEqual(drawRuns(v('000')), []);
  });
});
