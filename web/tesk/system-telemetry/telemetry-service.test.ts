import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Severity } from './api.ts';
import { telemetryFlag } from './enabled-flag.ts';
import { DEFAULT_TELEMETRY_CONFIG, TelemetryServiceImpl, type TelemetryEnvironment } from './telemetry-service.ts';

function setup(config = DEFAULT_TELEMETRY_CONFIG) {
  let wall = 1_700_000_000_000;
  let timer: (() => void) | null = null;
  const settings = new Map<string, string>();
  const posts: Array<{ url: string; body: { events: Array<Record<string, unknown>>; referrer: string } }> = [];
  const beacons: string[] = [];
  const unload: Array<() => void> = [];
  const warnings: string[] = [];
  const env: TelemetryEnvironment = {
    wallNow: () => wall,
    pageNow: () => 12.5,
    random: () => 0.123456789,
    settings: { get: (key) => settings.get(key) ?? null, set: (key, value) => void settings.set(key, value) },
    timers: { setTimeout: (callback) => (timer = callback), clearTimeout: () => (timer = null) },
    online: () => true,
    referrer: () => 'http://localhost/',
    fetch: async (url, init) => {
      posts.push({ url, body: JSON.parse(String(init.body)) });
      return new Response('{}', { status: 200 });
    },
    sendBeacon: (url) => (beacons.push(url), true),
    onUnload: (listener) => void unload.push(listener),
  };
  const log = {
    debug: () => undefined,
    log: () => undefined,
    warn: (m: string) => void warnings.push(m),
    error: () => undefined,
  };
  const service = new TelemetryServiceImpl(env, log, config);
  const tick = async () => {
    timer?.();
    await new Promise((resolve) => setImmediate(resolve));
  };
  return { service, settings, posts, beacons, unload, warnings, tick, advance: (ms: number) => (wall += ms) };
}

const transmission = {
  enabled: true,
  appId: 'tesk',
  endpoint: 'https://service.example/api/telemetry/batch',
  useBeaconOnUnload: true,
};

test('the first settings key that decides wins', () => {
  const cases: Array<[Record<string, string>, boolean | null]> = [
    [{ 'morvale.telemetry.enabled': '0', 'telemetry.enabled': 'true' }, false],
    [{ 'telemetry.enabled': 'false', 'pv.telemetry.enabled': 'true' }, false],
    [{ 'morvale.telemetry.enabled': 'maybe', 'pv.telemetry.enabled': '1' }, true],
    [{}, null],
  ];
  for (const [values, expected] of cases)
    assert.equal(telemetryFlag((key) => values[key] ?? null)?.enabled ?? null, expected);
});

test('events are stamped with client, session and sequence; silence over 30 minutes starts a new session', () => {
  const { service, settings, advance } = setup();
  service.track({ type: 'before' });
  assert.equal(settings.size, 0, 'no client id is stored while nothing can be sent');
  service.configure({ transmission });
  const source = service.registerSource({ pluginName: '@test/a', version: '2.0.0' });
  source.track('opened', { n: 1 });
  advance(31 * 60_000);
  source.track('opened', { n: 2 });
  const [first, second] = service.queued.filter((event) => event.type.startsWith('@test'));
  assert.ok(first && second);
  assert.equal(settings.get('morvale.telemetry.clientId'), first.clientId);
  assert.match(first.clientId, /^[0-9a-z]+-[0-9a-z]{1,8}$/);
  assert.match(first.id, /^[0-9a-z]+-2-[0-9a-z]{1,7}$/, 'the snapshot and the first event took 0 and 1');
  assert.deepEqual(
    { type: first.type, severity: first.severity, source: first.source, seq: first.sequenceNumber, data: first.data },
    {
      type: '@test/a.opened',
      severity: Severity.INFO,
      source: { plugin: '@test/a', version: '2.0.0' },
      seq: 2,
      data: { n: 1 },
    },
  );
  assert.notEqual(second.sessionId, first.sessionId);
  assert.equal(second.sequenceNumber, 0);
  assert.equal(second.clientId, first.clientId);
});

test('context snapshots precede an event whenever the collected context changed', () => {
  const { service } = setup();
  let locale: string | null = 'en';
  service.registerContextProvider('locale', () => locale);
  service.registerContextProvider('zero', () => 0);
  service.registerContextProvider('broken', () => {
    throw new Error('no');
  });
  service.track({ type: 'a' });
  service.track({ type: 'b' });
  locale = null;
  service.track({ type: 'c', app: 'tesk' });
  assert.deepEqual(
    service.queued.map((event) => [event.type, event.data ?? null, event.app ?? null]),
    [
      ['context.snapshot', { locale: 'en' }, null],
      ['a', null, null],
      ['b', null, null],
      ['context.snapshot', {}, 'tesk'],
      ['c', null, 'tesk'],
    ],
  );
});

test('a full batch goes out at once as one POST per app; the 1001st queued event drops the oldest', async () => {
  const { service, posts, warnings, tick } = setup({ ...DEFAULT_TELEMETRY_CONFIG, transmission });
  service.track({ type: 'context-free', app: 'tesk' });
  for (let n = 1; n < 100; n++) service.track({ type: `e${n}`, app: n % 2 ? 'tesk' : undefined });
  await tick();
  assert.equal(posts.length, 1, 'one group: events of tesk.* and the others are both addressed as tesk');
  assert.equal(posts[0]?.url, 'https://service.example/api/telemetry/batch?app=tesk');
  assert.equal(posts[0]?.body.events.length, 100);
  assert.ok(posts[0]?.body.events.every((event) => !('app' in event)));

  service.configure({ batchSize: 5000, transmission: undefined });
  for (let n = 0; n < 1001; n++) service.track({ type: `q${n}` });
  assert.equal(service.queued.length, 1000);
  assert.equal(service.queued[0]?.type, 'q1');
  assert.ok(warnings.includes('Telemetry queue full, dropping oldest event'));
});

test('without an absolute web-service address nothing is sent, by fetch or by beacon', async () => {
  for (const endpoint of ['/api/telemetry/batch', '', 'javascript:alert(1)']) {
    const { service, posts, beacons, unload, tick } = setup();
    service.configure({ transmission: { ...transmission, endpoint } });
    service.track({ type: 'x' });
    await tick();
    assert.equal(service.queued.length, 0, 'the batch left the queue all the same');
    service.track({ type: 'y' });
    for (const listener of unload) listener();
    assert.deepEqual([posts, beacons, unload.length], [[], [], 0], endpoint);
  }
});

test('the unload sender beacons what is queued and empties the queue when accepted', () => {
  const { service, beacons, unload } = setup();
  service.configure({ transmission, batchSize: 50 });
  service.configure({ transmission });
  service.track({ type: 'x', app: 'other' });
  service.track({ type: 'y' });
  assert.equal(unload.length, 1, 'attached once');
  unload[0]?.();
  assert.deepEqual(beacons, [
    'https://service.example/api/telemetry/batch?app=other',
    'https://service.example/api/telemetry/batch?app=tesk',
  ]);
  assert.equal(service.queued.length, 0);
});

test('disabled telemetry records nothing; sampling draws against the rate', () => {
  const off = setup({ ...DEFAULT_TELEMETRY_CONFIG, enabled: false }).service;
  off.track({ type: 'x' });
  off.registerSource({ pluginName: '@test/a', version: '1' }).trackError(new Error('e'));
  assert.equal(off.queued.length, 0);
  assert.equal(off.isEnabled(), false);
  const sampled = setup({ ...DEFAULT_TELEMETRY_CONFIG, samplingRate: 0.1 }).service;
  sampled.track({ type: 'x' });
  assert.equal(sampled.queued.length, 0, 'a draw of 0.12 is not below 0.1');
});

test("a source's errors carry its name as the context's source", () => {
  const { service } = setup();
  service
    .registerSource({ pluginName: '@test/a', version: '1' })
    .trackError(new TypeError('bad'), { source: 'x', line: 3 });
  const error = service.queued.at(-1);
  assert.equal(error?.type, 'error');
  assert.equal(error?.severity, Severity.ERROR);
  assert.deepEqual(
    { ...(error?.data as object), stack: undefined },
    {
      name: 'TypeError',
      message: 'bad',
      stack: undefined,
      context: { source: '@test/a', line: 3 },
    },
  );
});
