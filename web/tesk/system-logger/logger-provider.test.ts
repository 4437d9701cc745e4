import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LoggerProvider } from './logger-provider.ts';
import { LogLevel, type PluginLogger } from './api.ts';

function fakeConsole() {
  const lines: Array<[string, unknown[]]> = [];
  const put =
    (kind: string) =>
    (...args: unknown[]) =>
      lines.push([kind, args]);
  return { lines, debug: put('debug'), log: put('log'), warn: put('warn'), error: put('error') };
}

const T0 = Date.UTC(2026, 11, 14, 19, 5, 7, 123);

test('loggers write short lines to the console and long entries to memory, from INFO up', () => {
  const out = fakeConsole();
  const provider = new LoggerProvider({ console: out, now: () => T0 });
  const logger = provider.getLogger('@pv/system-i18n');
  assert.equal(provider.getLogger('@pv/system-i18n'), logger);
  logger.debug('hidden');
  logger.log('ready', 3, { a: 1 }, 'text');
  logger.warn('careful');
  assert.deepEqual(out.lines, [
    ['log', ['[@pv/system-logger-provider] Initializing... Global LogLevel: INFO']],
    ['log', ['[@pv/system-logger-provider] Initialized with 2 transport(s)']],
    ['log', ['[@pv/system-i18n] ready 3 {"a":1} text']],
    ['warn', ['[@pv/system-i18n] careful']],
  ]);
  assert.equal(
    provider.getFormattedLogs(),
    '2026-12-14T19:05:07.123Z [INFO] [@pv/system-i18n] ready 3 {"a":1} text\n2026-12-14T19:05:07.123Z [WARN] [@pv/system-i18n] careful',
  );
  assert.equal(logger.isEnabled(LogLevel.DEBUG), false);
  assert.equal(logger.isEnabled(LogLevel.WARN), true);
});

test('an error entry carries the error, a stack indented line by line, and unserializable params', () => {
  const provider = new LoggerProvider({ console: fakeConsole(), now: () => T0 });
  const cycle: Record<string, unknown> = {};
  cycle.self = cycle;
  const error = new TypeError('bad value');
  error.stack = 'TypeError: bad value\n    at f (a.js:1)';
  provider.getLogger('p').error('failed', error, cycle, 'after');
  assert.deepEqual(provider.getFormattedLogs().split('\n'), [
    '2026-12-14T19:05:07.123Z [ERROR] [p] failed [unserializable] after',
    '  Error: (TypeError) bad value',
    '  Stack:',
    '    TypeError: bad value',
    '        at f (a.js:1)',
  ]);
  const entry = provider.getAllLogs()[0]!;
  assert.ok(Object.isFrozen(entry) && Object.isFrozen(entry.error) && Object.isFrozen(entry.params));
});

test('memory keeps the newest 1000 entries and empty logs format as an empty text', () => {
  const provider = new LoggerProvider({ console: fakeConsole() });
  assert.equal(provider.getFormattedLogs(), '');
  const logger = provider.getLogger('p');
  for (let n = 1; n <= 1001; n++) logger.log(`entry ${n}`);
  const logs = provider.getAllLogs();
  assert.equal(logs.length, 1000);
  assert.equal(logs[0]?.message, 'entry 2');
  assert.equal(logs[999]?.message, 'entry 1001');
  provider.clearLogs();
  assert.deepEqual(provider.getAllLogs(), []);
});

test('a failing transport is reported and the next transport still gets the entry', () => {
  const out = fakeConsole();
  const provider = new LoggerProvider({ console: out });
  out.log = (...args: unknown[]) => {
    if (String(args[0]).startsWith('[p]')) throw new Error('console gone');
    return 0;
  };
  provider.getLogger('p').log('kept');
  assert.equal(provider.getAllLogs()[0]?.message, 'kept');
  const [kind, args] = out.lines.at(-1)!;
  assert.equal(kind, 'error');
  assert.equal(args[0], '[SYSTEM-LOGGER-ERROR] Transport failed for plugin "p". Transport: ConsoleTransport');
});

test('exists() logs and throws for a missing value', () => {
  const provider = new LoggerProvider({ console: fakeConsole() });
  const logger: PluginLogger = provider.getLogger('p');
  assert.throws(() => logger.exists(null), { message: 'Expected object to exist, but it was null' });
  assert.equal(provider.getAllLogs()[0]?.levelStr, 'ERROR');
  logger.exists({});
});

test('after shutdown the provider keeps no logs, while loggers handed out earlier still print', () => {
  const out = fakeConsole();
  const provider = new LoggerProvider({ console: out });
  const logger = provider.getLogger('p');
  logger.log('before');
  provider.shutdown();
  logger.log('after');
  assert.deepEqual(provider.getAllLogs(), []);
  assert.deepEqual(out.lines.at(-1), ['log', ['[p] after']]);
});
