import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import type { TelemetryService, TrackRequest } from '../system-telemetry/api.ts';
import { fakeTexts } from '../kernel/testing/fake-texts.ts';
import { argumentOf, type CommandDef, type CommandHistoryAdapter, type CoalesceOutcome } from './api.ts';
import { CommandRegistryServiceImpl } from './command-registry.ts';
import { CommandTelemetry } from './command-telemetry.ts';

function setup(locale = 'en') {
  const tracked: TrackRequest[] = [];
  const telemetry = {
    isEnabled: () => true,
    track: (request: TrackRequest) => void tracked.push(request),
  } as unknown as TelemetryService;
  let now = 0;
  const microtasks: Array<() => void> = [];
  const logger = recordingLogger();
  const texts = fakeTexts({ en: { 'cmd.a.title': 'Apple' }, de: { 'cmd.a.title': 'Apfel' } }, locale);
  const clock = () => now;
  const registry = new CommandRegistryServiceImpl({
    logger,
    telemetry: new CommandTelemetry(() => telemetry, clock),
    i18n: () => texts,
    now: clock,
    queueMicrotask: (callback) => void microtasks.push(callback),
  });
  return { registry, tracked, logger, microtasks, tick: (ms: number) => (now += ms) };
}

// A history that records its brackets; coalesce outcomes are played from a list.
function fakeHistory(outcomes: CoalesceOutcome[] = []): CommandHistoryAdapter & { log: string[] } {
  const log: string[] = [];
  return {
    log,
    transact: (label, fn) => {
      log.push(`transact ${label}`);
      return fn();
    },
    coalesce: (key, label, fn) => {
      log.push(`coalesce ${key} ${label}`);
      return { result: fn(), outcome: outcomes.shift() ?? 'pushed' };
    },
    endCoalesce: (key) => void log.push(`end ${key}`),
  };
}

const def = (id: string, extra: Partial<CommandDef> = {}): CommandDef => ({
  id,
  alwaysEnabled: true,
  handler: () => id,
  ...extra,
});

test('definitions are refused with their exact messages, and earlier ones stay registered', () => {
  const { registry } = setup();
  const cases: Array<[CommandDef, string]> = [
    [{ ...def(''), id: '' }, '[system-command-registry] CommandDef missing id'],
    [
      def('x.both', { isEnabled: () => true }),
      "[system-command-registry] 'x.both': provide isEnabled OR alwaysEnabled, not both",
    ],
    [
      { id: 'x.none', handler: () => 1 },
      "[system-command-registry] 'x.none': enablement must be explicit — provide isEnabled or alwaysEnabled: true",
    ],
    [def('x.co', { history: 'coalesce' }), "[system-command-registry] 'x.co': history 'coalesce' requires coalesceKey"],
    [
      def('x.tr', { history: 'transact' }),
      "[system-command-registry] 'x.tr': history 'transact' requires a CommandHistoryAdapter in registerCommandDefs deps",
    ],
  ];
  cases.forEach(([bad, message], index) =>
    assert.throws(() => registry.registerCommandDefs([def(`ok.${index}`), bad]), { message }),
  );
  assert.ok(registry.getMeta('ok.4'), 'the definition before a refused one stays');
  assert.throws(() => registry.registerCommandDefs([def('ok.4')]), {
    message: "[system-command-registry] 'ok.4': duplicate CommandDef registration",
  });
});

test('activities disable tagged commands with the reason of the claim in the way', async () => {
  const { registry, tracked } = setup();
  registry.registerCommandDefs([
    def('tesk.history.undo', { tags: ['history'] }),
    def('tesk.selection.copy', { tags: ['selection-op'] }),
    def('common.reset', { tags: ['mutates-document'] }),
    def('tesk.plain'),
    def('tesk.file.save', {
      tags: ['document-op'],
      isEnabled: () => false,
      alwaysEnabled: undefined,
      disabledReason: () => 'Nothing to save',
    }),
  ]);
  const cases: Array<[string[], string, boolean, string | undefined]> = [
    [['tesk_document'], 'tesk.history.undo', false, 'The document is being saved or replaced'],
    [['history_operation', 'tesk_editing'], 'tesk.history.undo', false, 'Finish the current edit first'],
    [['history_operation'], 'tesk.selection.copy', false, 'An undo or redo is still running'],
    [['tesk_document'], 'common.reset', true, undefined],
    [['DRAWING'], 'tesk.selection.copy', false, undefined],
    [['transforming'], 'tesk.history.undo', false, undefined],
    [['drawing'], 'tesk.plain', true, undefined],
    [[], 'tesk.file.save', false, 'Nothing to save'],
  ];
  for (const [activities, id, enabled, reason] of cases) {
    for (const type of activities) registry.activityStarted(type);
    const state = registry.getState(id);
    assert.deepEqual(
      state,
      reason ? { isEnabled: enabled, disabledReason: reason } : { isEnabled: enabled },
      `${id} with ${activities}`,
    );
    for (const type of activities) registry.activityEnded(type);
  }
  registry.activityStarted('tesk_document');
  await assert.rejects(registry.executeCommand('tesk.history.undo'), {
    message: 'Command disabled: tesk.history.undo — The document is being saved or replaced',
  });
  assert.deepEqual(tracked.at(-1), {
    type: 'command.blocked',
    severity: 2,
    source: { plugin: '@pv/system-command-registry', version: '1.0.0' },
    data: { id: 'tesk.history.undo', activities: ['tesk_document'] },
    app: 'tesk',
  });
  const removeGuard = registry.pushGuard('tesk.plain', () => false);
  assert.equal(registry.getState('tesk.plain').isEnabled, false);
  removeGuard();
  assert.equal(registry.getState('tesk.plain').isEnabled, true);
});

test('coalesce runs report once per chain with the count of inputs; skipped runs change nothing', async () => {
  const { registry, tracked, tick } = setup();
  const history = fakeHistory(['pushed', 'merged', 'skipped', 'merged', 'pushed']);
  registry.registerCommandDefs(
    [
      def('tesk.yarn.recolor', {
        history: 'coalesce',
        coalesceKey: (yarn: string) => `yarn-recolor:${yarn}`,
        telemetry: (result) => ({ result }),
      }),
      def('tesk.draw', { history: 'transact' }),
    ],
    { history },
  );
  for (let run = 0; run < 4; run++) {
    await registry.executeCommand('tesk.yarn.recolor', 'id_1');
    tick(10.004);
  }
  assert.equal(tracked.length, 0, 'the chain is still open');
  registry.endCoalesce('tesk.yarn.recolor', 'id_1');
  assert.deepEqual(
    tracked.map((event) => event.data),
    [
      {
        id: 'tesk.yarn.recolor',
        durationMs: 0,
        status: 'success',
        result: { result: 'tesk.yarn.recolor' },
        coalesce: { inputCount: 3, chainDurationMs: 30.01 },
      },
    ],
  );
  assert.deepEqual(history.log.at(-1), 'end yarn-recolor:id_1');
  await registry.executeCommand('tesk.yarn.recolor', 'id_2');
  await registry.executeCommand('tesk.draw');
  assert.deepEqual(
    tracked
      .slice(1)
      .map((event) => [event.data as Record<string, unknown>].map(({ id, coalesce }) => [id, coalesce ?? null])[0]),
    [
      ['tesk.yarn.recolor', { inputCount: 1, chainDurationMs: 0 }],
      ['tesk.draw', null],
    ],
    'a transact run ends the pending chain first',
  );
  assert.throws(() => registry.endCoalesce('tesk.draw'), {
    message: "[system-command-registry] endCoalesce: 'tesk.draw' is not a coalesce command",
  });
});

test('history handlers must be synchronous; failures are reported and rethrown', async () => {
  const { registry, tracked } = setup();
  registry.registerCommandDefs(
    [
      def('tesk.async', { history: 'transact', handler: async () => 1 }),
      def('tesk.gesture', { history: 'gesture-commit', telemetry: (_r, arg) => arg }),
      def('tesk.fails', {
        handler: () => {
          throw new Error('handler failed');
        },
      }),
    ],
    { history: fakeHistory() },
  );
  await assert.rejects(registry.executeCommand('tesk.async'), {
    message: "[system-command-registry] 'tesk.async': transact/coalesce handlers must be synchronous",
  });
  await assert.rejects(registry.executeCommand('tesk.fails'), { message: 'handler failed' });
  registry.recordGestureCommit('tesk.gesture', { cells: 3 }, { durationMs: 41.2345 });
  assert.deepEqual(
    tracked.map((event) => event.data),
    [
      { id: 'tesk.async', durationMs: 0, status: 'error' },
      { id: 'tesk.fails', durationMs: 0, status: 'error' },
      { id: 'tesk.gesture', durationMs: 41.23, status: 'success', result: { cells: 3 }, gestureCommit: true },
    ],
  );
  assert.throws(() => registry.recordGestureCommit('tesk.fails', null), {
    message: "[system-command-registry] recordGestureCommit: 'tesk.fails' is not a gesture-commit command",
  });
});

test('a listed command activates its lazy plug-in once on first run; a missing one is reported', async () => {
  const { registry, tracked, logger } = setup();
  registry.registerMany([{ id: 'common.eco.toggle', title: 'Eco Mode' }]);
  let activations = 0;
  let finish = () => {};
  registry.registerLazyActivator('common.eco.toggle', () => {
    activations++;
    return new Promise<void>((resolve) => (finish = resolve)).then(
      () => void registry.registerCommandDefs([def('common.eco.toggle')]),
    );
  });
  registry.registerLazyActivator('common.eco.toggle', () => Promise.reject(new Error('second activator broke')));
  const first = registry.executeCommand('common.eco.toggle');
  await assert.rejects(registry.executeCommand('common.eco.toggle'), {
    message: 'Command not found: common.eco.toggle',
  });
  finish();
  assert.equal(await first, 'common.eco.toggle');
  assert.equal(activations, 1);
  assert.ok(logger.lines.includes("error: [system-command-registry] lazy activator failed for 'common.eco.toggle'"));
  assert.equal(tracked.find((event) => event.type === 'command.missing')?.severity, 3);
});

test('metadata merges with a warning on conflicts, is listed localized, and a second handler is refused', () => {
  const { registry, logger } = setup('de');
  registry.registerMany([{ id: 'a', title: 'A', titleKey: 'cmd.a.title', category: 'System', tags: ['export'] }]);
  assert.throws(() => registry.registerMany([{ id: 'b', handler: () => 1 } as never]), {
    message:
      "[system-command-registry] registerMany('b'): handlers must be registered via registerCommandDefs — meta-only seeding only",
  });
  registry.registerCommandDefs([def('a', { category: 'Developer', tags: ['export'], icon: 'copy' })]);
  assert.ok(
    logger.lines.includes(
      "warn: [system-command-registry] conflicting metadata re-registration for 'a' on fields: category",
    ),
  );
  assert.deepEqual(registry.listCommands(), [
    { id: 'a', title: 'Apfel', titleKey: 'cmd.a.title', category: 'Developer', tags: ['export'], icon: 'copy' },
  ]);
  registry.getState('stale.id');
  registry.getState('stale.id');
  assert.equal(logger.lines.filter((line) => line.includes("getState for unregistered command 'stale.id'")).length, 1);
});

test('pings within one turn give one notification; a throwing listener does not stop the others', () => {
  const { registry, microtasks, logger } = setup();
  let heard = 0;
  registry.subscribe(() => {
    throw new Error('listener broke');
  });
  registry.subscribe(() => heard++);
  registry.ping();
  registry.ping();
  assert.equal(microtasks.length, 1);
  microtasks[0]?.();
  assert.equal(heard, 1);
  assert.ok(logger.lines.includes('error: [system-command-registry] listener threw during notify'));
  let fired = 0;
  const store = {
    listeners: [] as Array<() => void>,
    subscribe(listener: () => void) {
      this.listeners.push(listener);
      return () => (this.listeners = []);
    },
  };
  const dispose = registry.registerCommandDefs([def('x', { enabledBy: [store] })]);
  registry.subscribe(() => fired++);
  store.listeners[0]?.();
  dispose();
  assert.equal(store.listeners.length, 0);
  assert.equal(microtasks.length, 2, 'the store change pinged');
  void fired;
});

test('a declared argument is checked before the handler and its history bracket; a refusal names the command and what it expects', async () => {
  const { registry } = setup();
  const history = fakeHistory();
  const ran: unknown[] = [];
  registry.registerCommandDefs(
    [
      def('x.theme', { argument: argumentOf.oneOf(['light', 'dark']), handler: (mode) => ran.push(mode) }),
      def('x.span', {
        history: 'transact',
        argument: argumentOf.record({ row: argumentOf.wholeNumber(0), to: argumentOf.optional(argumentOf.text()) }),
        handler: (span) => ran.push(span),
      }),
      def('x.count', { argument: argumentOf.wholeNumber(2, 50), handler: (n) => ran.push(n) }),
    ],
    { history },
  );
  const cases: Array<[string, unknown, string]> = [
    ['x.theme', undefined, 'x.theme expects "light" or "dark"; it was given nothing.'],
    ['x.theme', 'blue', 'x.theme expects "light" or "dark"; it was given "blue".'],
    [
      'x.span',
      { row: -1 },
      'x.span expects an object {row: a whole number of 0 or more; to: a text, or nothing}; it was given {"row":-1}.',
    ],
    [
      'x.span',
      [1],
      'x.span expects an object {row: a whole number of 0 or more; to: a text, or nothing}; it was given [1].',
    ],
    ['x.count', 2.5, 'x.count expects a whole number from 2 to 50; it was given 2.5.'],
    ['x.count', 'x'.repeat(200), `x.count expects a whole number from 2 to 50; it was given "${'x'.repeat(78)}….`],
  ];
  for (const [id, arg, message] of cases) await assert.rejects(registry.executeCommand(id, arg), { message }, id);
  assert.deepEqual(ran, []);
  assert.deepEqual(history.log, [], 'no bracket opened for a refused argument');

  await registry.executeCommand('x.theme', 'dark');
  await registry.executeCommand('x.span', { row: 3 });
  await registry.executeCommand('x.count', 50);
  assert.deepEqual(ran, ['dark', { row: 3 }, 50]);
});
