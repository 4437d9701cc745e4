import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FEEDBACK_TIMEOUT_MS, feedbackOrigin, isValidEmail, sendFeedback } from './feedback-request.ts';

test('isValidEmail', () => {
  const cases: Array<[string, boolean]> = [
    ['knitter@example.org', true],
    ['  knitter@example.org  ', true],
    ['a@b.c', true],
    ['a@b.c.d', true],
    ['knitter@example', false],
    ['kni tter@example.org', false],
    ['a@b@c.org', false],
    ['@example.org', false],
    ['a@.org', false],
    ['a@b.', false],
    ['', false],
  ];
  for (const [text, valid] of cases) assert.equal(isValidEmail(text), valid, JSON.stringify(text));
});

test('the service origin comes from the page data, else the build default, never the page itself', () => {
  const page = (apiBaseUrl?: string) => ({ __MORVALE_DATA__: { apiBaseUrl }, location: { hostname: 'localhost' } });
  assert.equal(feedbackOrigin(page('https://svc.example/api'), ''), 'https://svc.example');
  assert.equal(feedbackOrigin(page('https://svc.example/api/'), ''), 'https://svc.example');
  assert.equal(feedbackOrigin(page(''), ''), '');
  assert.equal(feedbackOrigin(page(undefined), 'https://default.example'), 'https://default.example');
});

test('one POST of the four members; 2xx is success, other answers, failures and time-outs are errors', async () => {
  const sent: Array<[string, RequestInit]> = [];
  const answering = (status: number) =>
    (async (url: string, init: RequestInit) => {
      sent.push([url, init]);
      return new Response(null, { status });
    }) as unknown as typeof fetch;
  const fields = { subject: ' Hi ', body: 'Body', email: ' a@b.co ' };
  assert.equal(await sendFeedback('http://127.0.0.1:9', fields, answering(204)), 'success');
  assert.equal(sent[0]![0], 'http://127.0.0.1:9/api/feedback');
  assert.equal(sent[0]![1].body, '{"subject":" Hi ","body":"Body","email":" a@b.co ","app":"tesk"}');
  assert.deepEqual(sent[0]![1].headers, { 'Content-Type': 'application/json' });
  assert.equal(await sendFeedback('http://x', fields, answering(500)), 'error');
  const refused = (async () => {
    throw new TypeError('Failed to fetch');
  }) as unknown as typeof fetch;
  assert.equal(await sendFeedback('http://x', fields, refused), 'error');
  assert.equal(await sendFeedback('', fields, answering(200)), 'error');
  assert.equal(sent.length, 2, 'nothing is sent without an address');

  // A request that never answers is given up when the time-out fires.
  let fire: (() => void) | null = null;
  let delay = 0;
  const timers = {
    setTimeout: (callback: () => void, ms: number) => ((fire = callback), (delay = ms)),
    clearTimeout: () => undefined,
  };
  const hanging = ((_url: string, init: RequestInit) =>
    new Promise((_resolve, reject) =>
      init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
    )) as unknown as typeof fetch;
  const outcome = sendFeedback('http://x', fields, hanging, timers);
  assert.equal(delay, FEEDBACK_TIMEOUT_MS);
  fire!();
  assert.equal(await outcome, 'error');
});
