import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tableTranslate } from '../chart-model/api.ts';
import type { SimEngineChoice } from '../sim-backend/api.ts';
import { engineText, runEndedText, runProgressText } from './simulation-run-texts.ts';
import { SIMULATION_TEXTS_EN } from './simulation-texts.ts';

const t = tableTranslate(SIMULATION_TEXTS_EN);
const texts = {
  t,
  formatNumber: (value: number, options?: Intl.NumberFormatOptions) => value.toLocaleString('en', options),
};

test('the tab names the engine the simulation runs on, and why', () => {
  const choice = (patch: Partial<SimEngineChoice>): SimEngineChoice => ({
    settle: 'cpu',
    yarn: 'cpu',
    gpuEngine: 'webgpu',
    cause: 'software-gpu',
    device: 'google swiftshader',
    ...patch,
  });
  const table: [Partial<SimEngineChoice>, string][] = [
    [{}, 'Runs on the CPU: the graphics device is a software one (google swiftshader).'],
    [{ device: '' }, 'Runs on the CPU: the graphics device is a software one.'],
    [{ cause: 'no-gpu-engine' }, 'Runs on the CPU: no graphics engine for the simulation was found.'],
    [{ cause: 'setting' }, 'Runs on the CPU, as the solver setting asks.'],
    [
      { yarn: 'webgpu', settle: 'gpu', cause: 'hardware-gpu', device: 'nvidia ampere' },
      'Runs on the graphics device (nvidia ampere).',
    ],
    [{ yarn: 'webgpu', gpuEngine: 'native' }, 'Runs in the desktop simulation engine; settles on the CPU.'],
    [{ yarn: 'webgpu', gpuEngine: 'native', settle: 'gpu' }, 'Runs in the desktop simulation engine.'],
  ];
  for (const [patch, text] of table) assert.equal(engineText(choice(patch), t), text, JSON.stringify(patch));
});

test('the run words its own progress: coming to rest, paused, settled', () => {
  const table: [Parameters<typeof runProgressText>[0], string][] = [
    [{ stage: 'running', simSettled: false, simAgitation: 0.274 }, 'Coming to rest… 72.60%'],
    [{ stage: 'running', simSettled: false, simAgitation: 1 }, 'Coming to rest…'],
    [{ stage: 'relaxed', simSettled: false, simAgitation: 0.5 }, 'Paused at 50.00% of the way to rest'],
    [{ stage: 'relaxed', simSettled: true, simAgitation: 0 }, 'Settled'],
  ];
  for (const [state, text] of table) assert.equal(runProgressText(state, texts), text);
});

test('a run ended by a change names the setting by its label', () => {
  assert.equal(runEndedText('tension', t), 'Stopped: Tautness changed. Run starts a new simulation.');
  assert.equal(runEndedText('collisionRatio', t), 'Stopped: Collision Radius changed. Run starts a new simulation.');
  assert.equal(
    runEndedText('solverBackend', t),
    'Stopped: a setting the yarn was built with changed. Run starts a new simulation.',
  );
});
