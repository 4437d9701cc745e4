import assert from 'node:assert/strict';
import { it } from 'node:test';
import { adapterFacts } from './probe.ts';
import {
  chooseSimEngines,
  engineChoiceLine,
  simEnginesRun,
  withOpenedNativeDevice,
  withSolverSetting,
  type GpuFacts,
} from './engine-choice.ts';

const SWIFTSHADER_GL = 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)';
const LLVMPIPE_GL = 'llvmpipe (LLVM 15.0.6, 256 bits)';
const HARDWARE_GL = 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002504) Direct3D11 vs_5_0 ps_5_0, D3D11)';
const swiftshader = { isFallbackAdapter: true, text: 'google swiftshader' };
const nvidia = { isFallbackAdapter: false, text: 'nvidia ampere' };

it('chooses the engines from the probe facts', () => {
  const cases: [string, GpuFacts, boolean, string, string, string, string][] = [
    // name, facts, GPU engine opened, address, settle, yarn, cause
    [
      'hardware adapter and WebGL2',
      { adapter: nvidia, webglRenderer: HARDWARE_GL },
      true,
      '',
      'gpu',
      'webgpu',
      'hardware-gpu',
    ],
    [
      'fallback adapter',
      { adapter: swiftshader, webglRenderer: SWIFTSHADER_GL },
      true,
      '',
      'cpu',
      'cpu',
      'software-gpu',
    ],
    [
      'an adapter that names a CPU device without the flag',
      { adapter: { isFallbackAdapter: false, text: 'mesa llvmpipe' }, webglRenderer: null },
      true,
      '',
      'cpu',
      'cpu',
      'software-gpu',
    ],
    [
      'a silent adapter beside a software WebGL2',
      { adapter: { isFallbackAdapter: false, text: '' }, webglRenderer: LLVMPIPE_GL },
      true,
      '',
      'cpu',
      'cpu',
      'software-gpu',
    ],
    [
      'the plug-in (no adapter facts) beside a software WebGL2 keeps the plug-in',
      { adapter: null, webglRenderer: LLVMPIPE_GL },
      true,
      '',
      'cpu',
      'webgpu',
      'software-gpu',
    ],
    [
      'no WebGPU, software WebGL2',
      { adapter: null, webglRenderer: SWIFTSHADER_GL },
      false,
      '',
      'cpu',
      'cpu',
      'no-gpu-engine',
    ],
    [
      'no WebGPU, hardware WebGL2',
      { adapter: null, webglRenderer: HARDWARE_GL },
      false,
      '',
      'gpu',
      'cpu',
      'no-gpu-engine',
    ],
    [
      'the plug-in beside a WebGL2 that hides its renderer',
      { adapter: null, webglRenderer: 'Apple GPU' },
      true,
      '',
      'gpu',
      'webgpu',
      'hardware-gpu',
    ],
    [
      'no WebGPU, no WebGL2',
      { adapter: null, webglRenderer: null },
      false,
      '?simtier=mid',
      'gpu',
      'cpu',
      'no-gpu-engine',
    ],
    [
      'simtier asks for the GPU path',
      { adapter: swiftshader, webglRenderer: SWIFTSHADER_GL },
      true,
      '?simtier=default',
      'gpu',
      'webgpu',
      'address',
    ],
  ];
  for (const [name, facts, opened, search, settle, yarn, cause] of cases) {
    const choice = chooseSimEngines(facts, { opened: opened, native: false }, search);
    assert.deepEqual([choice.settle, choice.yarn, choice.cause], [settle, yarn, cause], name);
  }
});

it('names the device for the log and the tab', () => {
  assert.equal(
    chooseSimEngines({ adapter: swiftshader, webglRenderer: null }, { opened: true, native: false }, '').device,
    'google swiftshader',
  );
  const fromGl = chooseSimEngines(
    { adapter: null, webglRenderer: SWIFTSHADER_GL },
    { opened: false, native: false },
    '',
  );
  assert.equal(fromGl.device, 'Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE))');
  assert.equal(
    engineChoiceLine(fromGl),
    '[sim-engine] settle=cpu yarn=cpu (no-gpu-engine on "Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE))")',
  );
  assert.equal(
    chooseSimEngines({ adapter: null, webglRenderer: LLVMPIPE_GL }, { opened: false, native: false }, '').device,
    LLVMPIPE_GL,
  );
});

it('reads the fallback flag from the adapter info or the adapter', () => {
  const info = (fields: Record<string, unknown>) => fields as unknown as GPUAdapterInfo;
  assert.deepEqual(
    adapterFacts({
      info: info({ vendor: 'google', architecture: 'swiftshader', device: '', isFallbackAdapter: true }),
    }),
    { isFallbackAdapter: true, text: 'google swiftshader' },
  );
  assert.deepEqual(adapterFacts({ info: info({ vendor: 'amd' }), isFallbackAdapter: true }), {
    isFallbackAdapter: true,
    text: 'amd',
  });
  assert.deepEqual(adapterFacts({ info: info({}) }), { isFallbackAdapter: false, text: '' });
});

it('lets the solver setting force the yarn back end, and starts where an engine runs', () => {
  const software = chooseSimEngines(
    { adapter: swiftshader, webglRenderer: SWIFTSHADER_GL },
    { opened: true, native: false },
    '',
  );
  const forced = withSolverSetting(software, 'webgpu');
  assert.deepEqual([forced.settle, forced.yarn, forced.cause], ['cpu', 'webgpu', 'setting']);
  const none = chooseSimEngines({ adapter: null, webglRenderer: null }, { opened: false, native: false }, '');
  assert.equal(simEnginesRun({ webgpuAvailable: false, simEngine: none }), true);
  assert.equal(simEnginesRun({ webgpuAvailable: false, simEngine: withSolverSetting(none, 'webgpu') }), false);
  assert.equal(simEnginesRun({ webgpuAvailable: false, simEngine: null }), false);
  assert.equal(simEnginesRun({ webgpuAvailable: true, simEngine: forced }), true);
});

it('moves the desktop plug-in to the CPU kernels once its start names a software device', () => {
  const desktop = (search = '') =>
    chooseSimEngines({ adapter: null, webglRenderer: 'Apple GPU' }, { opened: true, native: true }, search);
  const lavapipe = 'llvmpipe (LLVM 15.0.6, 256 bits) (Vulkan)';
  // Before its start names the device, the settle takes the CPU kernel: WebGL2 on a software
  // device would take minutes.
  assert.deepEqual([desktop().settle, desktop().yarn, desktop().cause], ['cpu', 'webgpu', 'unknown-device']);
  const cases: [string, ReturnType<typeof desktop>, string, string[]][] = [
    // name, choice before, device opened, [settle, yarn, cause, device] after
    ['a software device', desktop(), ` ${lavapipe} `, ['cpu', 'cpu', 'software-gpu', lavapipe]],
    [
      'a hardware device',
      desktop(),
      'AMD Radeon RX 6600 (Vulkan)',
      ['gpu', 'webgpu', 'hardware-gpu', 'AMD Radeon RX 6600 (Vulkan)'],
    ],
    ['a device that names nothing', desktop(), '', ['cpu', 'webgpu', 'unknown-device', '']],
    ['the solver setting', withSolverSetting(desktop(), 'webgpu'), lavapipe, ['cpu', 'webgpu', 'setting', '']],
    ['simtier', desktop('?simtier=mid'), lavapipe, ['gpu', 'webgpu', 'address', '']],
  ];
  for (const [name, before, device, after] of cases) {
    const choice = withOpenedNativeDevice(before, device);
    assert.deepEqual([choice.settle, choice.yarn, choice.cause, choice.device], after, name);
  }
  assert.equal(
    engineChoiceLine(withOpenedNativeDevice(desktop(), lavapipe)),
    `[sim-engine] settle=cpu yarn=cpu (software-gpu on "${lavapipe}")`,
  );
});
