import { test } from 'node:test';
import assert from 'node:assert/strict';
import { maxRasterScale, rasterSize, type ChartRenderModel } from './api.ts';
import { pngExportScale } from './canvas-painter.ts';

const model = (width: number, height: number): ChartRenderModel => ({
  width,
  height,
  primitives: [],
  missingArtwork: [],
});

test('raster sizes round each side; the cap lowers every resolution of a large model', () => {
  assert.deepEqual(rasterSize(model(931.2, 801.6), 2), { width: 1862, height: 1603, megapixels: (1862 * 1603) / 1e6 });
  const large = model(5000, 4000);
  assert.ok(Math.abs(maxRasterScale(large) - Math.sqrt(16.7 / 20)) < 1e-12);
  for (const resolution of [1, 2, 3]) assert.equal(pngExportScale(large, resolution), maxRasterScale(large));
  assert.ok(rasterSize(large, maxRasterScale(large)).megapixels <= 16.7);
  assert.equal(maxRasterScale(model(0, 100)), 1);
  assert.equal(pngExportScale(model(931.2, 801.6), 3), 3);
});

test('the capped raster holds the cap once each side is rounded', () => {
  // 1309 x 1417.6 is a 100 x 100 chart with its key: the square root alone gave 3927 x 4253.
  for (const [width, height] of [
    [1309, 1417.6],
    [5000, 4000],
    [20_000, 30_000],
    [7, 3_000_000],
    [4087.3, 4085.9],
  ] as const) {
    const scale = maxRasterScale(model(width, height));
    const size = rasterSize(model(width, height), scale);
    assert.ok(size.width * size.height <= 16_700_000, `${width} x ${height}: ${size.width} x ${size.height}`);
    // Not lowered further than a pixel on a side.
    assert.ok((size.width + 1) * (size.height + 1) > 16_700_000, `${width} x ${height} lost more than a pixel`);
  }
});
