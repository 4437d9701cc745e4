import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkUserPref } from '../store-user-prefs/api.ts';
import { runDefinition } from '../system-command-registry/testing/run-definition.ts';
import { viewCommandDefs } from './view-commands.ts';
import { type UserPrefName } from '../store-user-prefs/user-prefs.ts';

function harness() {
  const stored = new Map<string, string>();
  const log: unknown[] = [];
  const prefs = {
    majorGridLines: false,
    majorGridInterval: 4,
    rulers: false,
    set(name: UserPrefName, value: unknown) {
      checkUserPref(name, value);
      log.push(['pref', name, value]);
    },
  };
  const defs = viewCommandDefs({
    settings: { get: (key) => stored.get(key) ?? null, set: (key, value) => stored.set(key, value) },
    dispatch: (event, detail) => log.push(['event', event.name, detail]),
    prefs: prefs as never,
    setThemeMode: (mode) => log.push(['theme', mode]),
    storeSymbolStyle: (style) => log.push(['style', style]),
    ping: () => log.push('ping'),
  });
  const run = (id: string, arg: unknown) => runDefinition(defs, id, arg);
  return { defs, stored, log, run };
}

test('the view commands store and announce their argument', () => {
  const { defs, stored, log, run } = harness();
  assert.equal(defs.length, 8);
  assert.ok(defs.every((def) => def.alwaysEnabled && def.history === 'none' && def.category === 'View'));
  run('tesk.view.setTextMode', true);
  run('tesk.view.setToolLabels', false);
  run('tesk.view.setRepeatGhost', { enabled: false });
  run('tesk.view.setSymbolStyle', 'classic');
  run('tesk.view.setTheme', 'dark');
  run('tesk.view.setRulers', true);
  run('tesk.view.setMajorGridLines', true);
  run('tesk.view.setMajorGridInterval', 10);
  assert.deepEqual(Object.fromEntries(stored), {
    'tesk-text-mode': 'true',
    'tesk-show-tool-labels': 'false',
    'tesk-repeat-ghost-enabled': 'false',
    'tesk-canvas-theme': 'dark',
  });
  assert.deepEqual(log, [
    ['event', 'tesk-text-mode-changed', { textMode: true }],
    'ping',
    ['event', 'tesk-tool-labels-changed', { show: false }],
    'ping',
    ['event', 'tesk-repeat-ghost-changed', { enabled: false }],
    'ping',
    ['style', 'classic'],
    'ping',
    ['theme', 'dark'],
    'ping',
    ['pref', 'rulers', true],
    ['pref', 'majorGridLines', true],
    ['pref', 'majorGridInterval', 10],
  ]);
});

test('a bad argument fails naming the command and the value, and nothing is stored or sent', () => {
  const bool = 'true or false';
  const cases: [string, unknown, string][] = [
    ['tesk.view.setTextMode', 'true', `tesk.view.setTextMode expects ${bool}; it was given "true".`],
    ['tesk.view.setToolLabels', 1, `tesk.view.setToolLabels expects ${bool}; it was given 1.`],
    [
      'tesk.view.setRepeatGhost',
      true,
      `tesk.view.setRepeatGhost expects an object {enabled: ${bool}}; it was given true.`,
    ],
    [
      'tesk.view.setRepeatGhost',
      { enabled: 'no' },
      `tesk.view.setRepeatGhost expects an object {enabled: ${bool}}; it was given {"enabled":"no"}.`,
    ],
    [
      'tesk.view.setRepeatGhost',
      null,
      `tesk.view.setRepeatGhost expects an object {enabled: ${bool}}; it was given null.`,
    ],
    [
      'tesk.view.setSymbolStyle',
      'Classic',
      'tesk.view.setSymbolStyle expects "classic" or "v2"; it was given "Classic".',
    ],
    ['tesk.view.setTheme', 'blue', 'tesk.view.setTheme expects "light" or "dark"; it was given "blue".'],
    ['tesk.view.setTheme', undefined, 'tesk.view.setTheme expects "light" or "dark"; it was given nothing.'],
    ['tesk.view.setRulers', 'yes', `tesk.view.setRulers expects ${bool}; it was given "yes".`],
    ['tesk.view.setMajorGridLines', null, `tesk.view.setMajorGridLines expects ${bool}; it was given null.`],
    ['tesk.view.setMajorGridInterval', 1, 'Invalid tesk-major-grid-interval value: 1'],
    ['tesk.view.setMajorGridInterval', 51, 'Invalid tesk-major-grid-interval value: 51'],
    ['tesk.view.setMajorGridInterval', 4.5, 'Invalid tesk-major-grid-interval value: 4.5'],
    ['tesk.view.setMajorGridInterval', '8', 'Invalid tesk-major-grid-interval value: expected number'],
  ];
  for (const [id, arg, error] of cases) {
    const { stored, log, run } = harness();
    assert.throws(() => run(id, arg), { message: error }, `${id} ${String(arg)}`);
    assert.deepEqual([stored.size, log], [0, []], id);
  }
});
