// The dialog's choices and the preview's camera: strict reading of select values, the export
// label and command of each choice, and a wheel that keeps the camera in range.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  exportCommand,
  exportFormatLabel,
  parseImageFormat,
  parseImageResolution,
  parseOutput,
  parseTubeSides,
  type ExportChoice,
} from './export-options.ts';
import { PreviewCamera } from './preview-camera.ts';

const choice = (patch: Partial<ExportChoice>): ExportChoice => ({
  kind: 'image',
  imageFormat: 'png',
  imageResolution: 'medium',
  output: 'yarn-usda',
  tubeSides: 8,
  ...patch,
});

test('select values are read strictly', () => {
  assert.equal(parseImageFormat('jpg'), 'jpg');
  assert.equal(parseImageResolution('high'), 'high');
  assert.equal(parseOutput('yarn-tubes-glb'), 'yarn-tubes-glb');
  assert.equal(parseTubeSides('12'), 12);
  const refusals: [() => unknown, string][] = [
    [() => parseImageFormat('PNG'), 'unknown sim image format "PNG"'],
    [() => parseImageResolution('standard'), 'unknown sim image resolution "standard"'],
    [() => parseOutput('glb'), 'unknown sim 3D output "glb"'],
    [() => parseTubeSides('8.0'), 'unsupported tube side count "8.0"'],
    [() => parseTubeSides('7'), 'unsupported tube side count "7"'],
  ];
  for (const [read, message] of refusals) assert.throws(read, { message });
});

test('the export label and command of each choice; tube sides only with tubes', () => {
  const cases: [Partial<ExportChoice>, string, string, Record<string, unknown>][] = [
    [
      { imageFormat: 'jpg', imageResolution: 'low' },
      'JPG',
      'tesk.sim.exportImage',
      { format: 'jpg', resolution: 'low' },
    ],
    [{ kind: '3d', output: 'yarn-usda' }, 'USD', 'tesk.sim.export3d', { target: 'yarn-usda' }],
    [{ kind: '3d', output: 'yarn-obj', tubeSides: 12 }, 'OBJ', 'tesk.sim.export3d', { target: 'yarn-obj' }],
    [
      { kind: '3d', output: 'yarn-tubes-glb', tubeSides: 6 },
      'GLB',
      'tesk.sim.export3d',
      { target: 'yarn-tubes-glb', tubeSides: 6 },
    ],
  ];
  for (const [patch, label, id, arg] of cases) {
    assert.equal(exportFormatLabel(choice(patch)), label);
    assert.deepEqual(exportCommand(choice(patch)), { id, arg });
  }
});

test('the preview wheel stays within 1/100 and 100 times the framed distance and ignores non-finite deltas', () => {
  const camera = new PreviewCamera();
  camera.frame([0, 0, 0, 3, 4, 0]);
  assert.deepEqual(camera.target, [1.5, 2, 0]);
  assert.equal(camera.distance, 6);
  for (const delta of [-1000, -5000, -1e300]) {
    camera.wheel(delta);
    assert.equal(camera.distance, 0.06);
  }
  for (let i = 0; i < 50; i++) camera.wheel(1e6);
  assert.equal(camera.distance, 600);
  assert.equal(camera.wheel(Number.NaN), false);
  assert.equal(camera.wheel(Infinity), false);
  assert.equal(camera.distance, 600);
  const { projection, view } = camera.matrices(1.5);
  assert.ok([...projection, ...view].every(Number.isFinite));
  camera.drag(0, -1e6);
  assert.ok(Math.abs(camera.polar - (Math.PI - 0.1)) < 1e-12);
});
