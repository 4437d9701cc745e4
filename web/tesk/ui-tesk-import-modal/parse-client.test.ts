// The parse client over a fake worker: answers matched to their requests in any order, a
// worker that fails or cannot start leaves the parse to the page, and a closed client answers
// what it still waited for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ParseClient, parseHere, type ParseOutcome } from './parse-client.ts';

/** A worker whose answers the test releases, last request first. */
class FakeWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  readonly asked: { id: number; text: string }[] = [];
  terminated = false;
  postMessage(message: { id: number; text: string }): void {
    this.asked.push(message);
  }
  terminate(): void {
    this.terminated = true;
  }
  answerAll(): void {
    for (const { id, text } of [...this.asked].reverse())
      this.onmessage?.({ data: { id, ...parseHere(text) } } as MessageEvent);
    this.asked.length = 0;
  }
  fail(): void {
    this.onerror?.({ message: 'boom', preventDefault: () => {} } as ErrorEvent);
  }
}

const rows = (outcome: ParseOutcome) => (outcome.ok ? outcome.result.rows.length : outcome);

test('answers go to their own requests, whatever order the worker gives them in', async () => {
  const worker = new FakeWorker();
  const client = new ParseClient(
    () => worker as unknown as Worker,
    () => assert.fail('no fallback'),
  );
  const one = client.parse('Row 1: k2');
  const three = client.parse('Row 1: k2\nRow 2: p2\nRow 3: k2');
  const blank = client.parse('   ');
  worker.answerAll();
  assert.equal(rows(await one), 1);
  assert.equal(rows(await three), 3);
  assert.deepEqual(await blank, { ok: false, key: 'tesk_import.error.no_instructions' });
  client.dispose();
  assert.ok(worker.terminated);
});

test('a worker that fails, or none at all, leaves the parse to the page', async () => {
  const reasons: unknown[] = [];
  const worker = new FakeWorker();
  const failing = new ParseClient(
    () => worker as unknown as Worker,
    (reason) => reasons.push(reason),
  );
  const pending = failing.parse('Row 1: k2\nRow 2: p2');
  worker.fail();
  assert.equal(rows(await pending), 2);
  const none = new ParseClient(
    () => {
      throw new Error('The instructions-parse-worker script is not part of this build.');
    },
    (reason) => reasons.push(reason),
  );
  assert.equal(rows(await none.parse('Row 1: k2')), 1);
  assert.deepEqual(
    reasons.map((r) => (r instanceof Error ? r.message : r)),
    ['boom', 'The instructions-parse-worker script is not part of this build.'],
  );
});

test('a closed client answers the parse it still waited for', async () => {
  const worker = new FakeWorker();
  const client = new ParseClient(
    () => worker as unknown as Worker,
    () => {},
  );
  const pending = client.parse('Row 1: k2');
  client.dispose();
  assert.deepEqual(await pending, { ok: false, message: 'The dialog was closed.' });
});
