import { test } from 'node:test';
import assert from 'node:assert/strict';
import { UnsupportedChartVersionError } from '../chart-model/api.ts';
import { StartupFailure } from '../system-tesk-document-lifecycle/api.ts';
import { watchAutosave } from './autosave-watch.ts';
import { loadGalleryChart, webServiceOrigin, type GalleryDeps } from './gallery-load.ts';
import { runStartup } from './startup.ts';
import type { LocalDbConnectionState } from '../system-local-db/api.ts';

function notifications(log: string[]) {
  let id = 0;
  return {
    info: (message: string, options: object) => (log.push(`info ${message} ${JSON.stringify(options)}`), `n${++id}`),
    success: (message: string, options: object) => (
      log.push(`success ${message} ${JSON.stringify(options)}`),
      `n${++id}`
    ),
    error: (message: string, options: object) => (log.push(`error ${message} ${JSON.stringify(options)}`), `n${++id}`),
    dismiss: (which: string) => log.push(`dismiss ${which}`),
  };
}

const answer = (status: number, body: unknown) => ({
  ok: status >= 200 && status < 300,
  status,
  json: async () => body,
  text: async () => String(body),
  blob: async () => new Blob(['chart']),
});

function gallery(origin: string, routes: Record<string, ReturnType<typeof answer>>, openFile = async (_: Blob) => {}) {
  const log: string[] = [];
  const deps: GalleryDeps = {
    origin,
    fetch: async (url) => {
      log.push(`GET ${url}`);
      const found = routes[url];
      if (!found) throw new Error(`no route ${url}`);
      return found;
    },
    openFile,
    notify: notifications(log),
    t: (key) => key,
    logger: { log: (message) => log.push(`log ${message}`), error: (message) => log.push(`logged ${message}`) },
    report: (_error, context) => log.push(`report ${JSON.stringify(context)}`),
    clearGalleryParameter: () => log.push('address cleared'),
  };
  return { deps, log };
}

test('gallery load: each answer of the service gives its text; only success clears the address', async () => {
  const origin = 'http://127.0.0.1:9';
  const projectUrl = `${origin}/api/gallery/abc123/project-url`;
  const cases: Array<{
    name: string;
    origin?: string;
    routes: Record<string, ReturnType<typeof answer>>;
    open?: (b: Blob) => Promise<void>;
    ok: boolean;
    shown: string;
  }> = [
    {
      name: 'no service address',
      origin: '',
      routes: {},
      ok: false,
      shown: 'error tesk_startup.gallery_failed {"duration":5000}',
    },
    {
      name: 'not found',
      routes: { [projectUrl]: answer(404, '') },
      ok: false,
      shown: 'error tesk_startup.gallery_not_found {"duration":5000}',
    },
    {
      name: 'server error',
      routes: { [projectUrl]: answer(500, 'boom') },
      ok: false,
      shown: 'error tesk_startup.gallery_failed {"duration":5000}',
    },
    {
      name: 'empty url',
      routes: { [projectUrl]: answer(200, { url: '' }) },
      ok: false,
      shown: 'error tesk_startup.gallery_failed {"duration":5000}',
    },
    {
      name: 'a newer chart',
      routes: { [projectUrl]: answer(200, { url: `${origin}/c.tesk` }), [`${origin}/c.tesk`]: answer(200, '') },
      open: async () => Promise.reject(new UnsupportedChartVersionError(6)),
      ok: false,
      shown: 'error tesk_file.open_newer {"duration":5000}',
    },
    {
      name: 'opened',
      routes: { [projectUrl]: answer(200, { url: `${origin}/c.tesk` }), [`${origin}/c.tesk`]: answer(200, '') },
      ok: true,
      shown: 'success tesk_startup.gallery_loaded {"duration":3000}',
    },
  ];
  for (const { name, origin: given, routes, open, ok, shown } of cases) {
    const { deps, log } = gallery(given ?? origin, routes, open);
    assert.equal(await loadGalleryChart('abc123', deps), ok, name);
    assert.equal(log[0], 'info tesk_startup.gallery_loading {"duration":0,"dismissible":false}', name);
    assert.ok(log.includes('dismiss n1'), `${name}: the loading notice goes`);
    assert.ok(log.includes(shown), `${name}: ${log.join(' | ')}`);
    assert.equal(log.includes('address cleared'), ok, name);
    if (!ok) assert.ok(log.includes('report {"source":"tesk-gallery-load","shortId":"abc123"}'), name);
    if (given === '') assert.ok(!log.some((line) => line.startsWith('GET')), 'nothing is requested');
  }
  assert.equal(webServiceOrigin('https://service.example/api'), 'https://service.example');
  assert.equal(webServiceOrigin(undefined), '');
});

test('start-up reaches APP_INTERACTIVE after a failed recovery and a failed gallery load', async () => {
  const log: string[] = [];
  await runStartup({
    initialize: async () => Promise.reject(new StartupFailure('restore_failed', 'x', { cause: new Error('bad zip') })),
    logger: { error: (message) => log.push(message) },
    t: (key) => key,
    notifyError: (message) => log.push(`notify ${message}`),
    report: (_error, context) => log.push(`report ${JSON.stringify(context)}`),
    isActive: () => true,
    startWatch: () => log.push('watch'),
    galleryId: 'abc123',
    loadGallery: async () => log.push('gallery') && false,
    reachInteractive: () => log.push('APP_INTERACTIVE'),
  });
  assert.deepEqual(log, [
    'Tesk recovery failed:',
    'report {"source":"tesk-recovery","message":"bad zip"}',
    'notify tesk_startup.recovery.restore_failed',
    'watch',
    'gallery',
    'APP_INTERACTIVE',
  ]);
});

test('the autosave watch: one lasting notice while failing, a short one when it works again', () => {
  const log: string[] = [];
  let failureListener: (failure: string | null) => void = () => {};
  let connectionListener = () => {};
  let state: LocalDbConnectionState = { status: 'open', reconnects: 0, lastError: null };
  watchAutosave({
    app: 'tesk',
    lifecycle: { autosaveError: () => null, subscribeAutosave: (l) => ((failureListener = l), () => {}) },
    localDb: { getConnectionState: () => state, subscribeConnection: (l) => ((connectionListener = l), () => {}) },
    notify: notifications(log),
    t: (key) => key,
    track: (type, data) => log.push(`track ${type} ${JSON.stringify(data)}`),
    trackError: (error, context) => log.push(`trackError ${(error as Error).message} ${JSON.stringify(context)}`),
  });
  failureListener('autosave failed: full');
  failureListener(null);
  state = { status: 'lost', reconnects: 0, lastError: 'closed' };
  connectionListener();
  state = { status: 'open', reconnects: 1, lastError: null };
  connectionListener();
  state = { status: 'superseded', reconnects: 1, lastError: 'versionchange' };
  connectionListener();
  failureListener('autosave failed: gone');
  assert.deepEqual(log, [
    'trackError autosave failed: full {"source":"tesk-autosave"}',
    'error tesk_startup.autosave.failing {"duration":0}',
    'dismiss n1',
    'success tesk_startup.autosave.recovered {"duration":3000}',
    'trackError local DB lost: closed {"source":"tesk-local-db-lost"}',
    'track tesk.local-db.reconnected {"reconnects":1}',
    'trackError local DB superseded: versionchange {"source":"tesk-local-db-superseded"}',
    'error tesk_startup.autosave.superseded {"duration":0}',
    'trackError autosave failed: gone {"source":"tesk-autosave"}',
  ]);
});
