import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TopicBus } from '../system-events/event-bus.ts';
import { API_REQUEST_ERROR, API_REQUEST_SUCCESS } from './api.ts';
import { ApiClientImpl } from './api-client.ts';

function client(base: string, answer: (url: string, init: RequestInit) => Promise<Response>) {
  const requests: Array<[string, RequestInit]> = [];
  const events: string[] = [];
  const bus = new TopicBus();
  bus.subscribe(API_REQUEST_SUCCESS, ({ status }) => events.push(`ok ${status}`));
  bus.subscribe(API_REQUEST_ERROR, ({ error }) => events.push(`error ${error.code}`));
  const api = new ApiClientImpl({
    baseUrl: () => base,
    fetch: (url, init) => (requests.push([url, init]), answer(url, init)),
    bus,
    warn: () => undefined,
  });
  return { api, requests, events };
}

test('without a web-service address nothing is sent', async () => {
  const { api, requests, events } = client('', async () => new Response('{}'));
  await assert.rejects(api.get('/charts'), { code: 'UNAVAILABLE', status: 0 });
  assert.deepEqual([requests, events], [[], ['error UNAVAILABLE']]);
});

test('JSON requests go with same-origin credentials; failures carry their code, message and status', async () => {
  const answers = [
    new Response('{"id":1}', { headers: { 'content-type': 'application/json' } }),
    new Response('{"code":"QUOTA","error":"too many"}', { status: 429 }),
    new Response('teapot', { status: 418 }),
  ];
  const { api, requests, events } = client(
    'https://service.example/api',
    async () => answers.shift() ?? Response.error(),
  );
  assert.deepEqual(await api.post('/charts', { rows: 2 }), { id: 1 });
  const [url, init] = requests[0] ?? [];
  assert.equal(url, 'https://service.example/api/charts');
  assert.deepEqual(
    [init?.credentials, init?.body, (init?.headers as Record<string, string>)['Content-Type']],
    ['same-origin', '{"rows":2}', 'application/json'],
  );
  await assert.rejects(api.get('/x'), { code: 'QUOTA', message: 'too many', status: 429 });
  await assert.rejects(api.get('/y'), { code: 'API_ERROR', message: 'teapot', status: 418 });
  const offline = client('https://service.example/api', () => Promise.reject(new TypeError('')));
  await assert.rejects(offline.api.get('/z'), { code: 'NETWORK_ERROR', message: 'Network request failed' });
  const slow = client(
    'https://service.example/api',
    (_url, init) =>
      new Promise((_resolve, reject) =>
        init.signal?.addEventListener('abort', () =>
          reject(Object.assign(new Error('aborted'), { name: 'AbortError' })),
        ),
      ),
  );
  await assert.rejects(slow.api.get('/slow', { timeout: 5 }), { code: 'TIMEOUT', message: 'Request timed out' });
  assert.deepEqual(events, ['ok 200', 'error QUOTA', 'error API_ERROR']);
});
