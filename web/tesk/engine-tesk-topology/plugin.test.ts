import assert from 'node:assert/strict';
import { test } from 'node:test';
import { chartOf, knits } from '../chart-problems/test-charts.ts';
import { PluginKernel } from '../kernel/plugin-kernel.ts';
import { manifest as loggerManifest } from '../system-logger/manifest.ts';
import { LOGGER } from '../system-logger/api.ts';
import { TESK_TOPOLOGY_ENGINE, TOPOLOGY_PLUGIN, topologyEngine } from './api.ts';
import * as topologyBundle from './index.ts';
import { manifest as topologyManifest } from './manifest.ts';

test('the plug-in activates on first use, provides the engine under the kernel and withdraws it on shutdown', async () => {
  const quiet = { log: () => {}, warn: () => {}, error: () => {} };
  const kernel = new PluginKernel(
    [
      { manifest: loggerManifest, load: () => import('../system-logger/index.ts') },
      { manifest: topologyManifest, load: async () => topologyBundle },
    ],
    {},
    { console: quiet },
  );
  const originalLog = console.log;
  console.log = () => {};
  try {
    await kernel.start();
    const logger = kernel.consume(LOGGER);
    assert.equal(kernel.isActivated(TOPOLOGY_PLUGIN), false, 'not activated at start');
    const engine = await topologyEngine(kernel);
    assert.equal(kernel.isActivated(TOPOLOGY_PLUGIN), true);
    assert.equal(await topologyEngine(kernel), engine, 'one engine');
    const { chart } = chartOf([knits(3), '1/1_LC > k']);
    const mesh = engine.buildMesh(chart);
    const lines = engine.buildCenterlinesOnFaces(mesh.faces, mesh.nodePositions, {
      yarnRadius: 0.03,
      passContinuations: mesh.passContinuations,
    });
    assert.equal(lines.curveLengths.length, 1);
    assert.equal(engine.splitColorRuns(lines).length, 1);
    assert.equal(engine.templates.hasTemplate('msd7'), true);
    const messages = () =>
      logger
        .getAllLogs()
        .filter((e) => e.pluginName === '@tesk/engine-tesk-topology')
        .map((e) => e.message);
    assert.deepEqual(messages(), ['activated']);
    // The logger is shut down after the engine; read its lines as the engine leaves.
    const seen: string[][] = [];
    const original = topologyBundle.default.prototype.deactivate;
    topologyBundle.default.prototype.deactivate = function (this: InstanceType<typeof topologyBundle.default>) {
      original.call(this);
      seen.push(messages());
    };
    try {
      await kernel.shutdown();
    } finally {
      topologyBundle.default.prototype.deactivate = original;
    }
    assert.deepEqual(seen, [['activated', 'deactivated']]);
    assert.equal(kernel.tryConsume(TESK_TOPOLOGY_ENGINE), null);
  } finally {
    console.log = originalLog;
  }
});
