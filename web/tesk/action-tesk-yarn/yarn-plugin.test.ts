import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl } from '../chart-model/api.ts';
import type { PluginContext } from '../kernel/manifest.ts';
import type { CommandDef, CommandHistoryAdapter } from '../system-command-registry/api.ts';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import YarnPlugin from './index.ts';
import { manifest } from './manifest.ts';

test('the yarn plug-in registers its commands over the edit history and withdraws them', async () => {
  const chart = new TeskChartStateImpl();
  chart.resetChart();
  const brackets: string[] = [];
  let registered: { defs: readonly CommandDef[]; history?: CommandHistoryAdapter } | null = null;
  let withdrawn = false;
  const services: Record<string, unknown> = {
    'LOGGER@1': { getLogger: () => recordingLogger() },
    'TESK_CHART_STATE@1': chart,
    'TESK_USER_PREFS@1': { set: () => {} },
    'TESK_EDIT_HISTORY@1': {
      beginSnapshot: (key?: string) => void brackets.push(`begin ${key}`),
      endSnapshot: () => (brackets.push('end'), 'pushed'),
      endCoalesceChain: () => {},
    },
    'SYSTEM_COMMANDS@1': {
      registerCommandDefs: (defs: readonly CommandDef[], deps: { history?: CommandHistoryAdapter }) => {
        registered = { defs, ...deps };
        return () => void (withdrawn = true);
      },
    },
  };
  const registry = { consume: (token: { id: string }) => services[token.id] } as unknown as PluginContext['registry'];
  const plugin = new YarnPlugin({ manifest, registry });
  plugin.activate();
  const { defs, history } = registered!;
  assert.deepEqual(
    defs.map((d) => d.id),
    ['tesk.yarn.setActive', 'tesk.yarn.rename', 'tesk.yarn.setModel', 'tesk.yarn.recolor'],
  );
  const rename = defs.find((d) => d.id === 'tesk.yarn.rename')!;
  history!.transact('Rename', () => rename.handler({ yarnId: chart.yarns[0]!.id, name: 'Main' }));
  assert.deepEqual(brackets, ['begin undefined', 'end']);
  assert.equal(chart.yarns[0]!.name, 'Main');
  plugin.deactivate();
  assert.ok(withdrawn);
});
