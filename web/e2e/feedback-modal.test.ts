// The feedback form in the built page against a stand-in web service on loopback (the only
// other origin the page may reach): the checks that send nothing, the request body, a 500, a
// 2xx, no answer within the time-out, and a copy without the service's address.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { EventEmitter, once } from 'node:events';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { dialogButton, expectDialogs, openApp } from './modal-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let service: Server;
let serviceOrigin: string;
const received: string[] = [];
// Says "request" each time the stand-in has received one whole.
const arrivals = new EventEmitter();
// How the stand-in answers the next feedback: a status, or "hang" to never answer.
let answer: number | 'hang' = 200;
const hanging: ServerResponse[] = [];

function standIn(request: IncomingMessage, response: ServerResponse): void {
  response.setHeader('Access-Control-Allow-Origin', served.origin);
  response.setHeader('Access-Control-Allow-Methods', 'POST');
  response.setHeader('Access-Control-Allow-Headers', 'content-type');
  if (request.method === 'OPTIONS') return void response.writeHead(204).end();
  let body = '';
  request.on('data', (chunk: Buffer) => (body += chunk.toString()));
  request.on('end', () => {
    received.push(`${request.method} ${request.url} ${request.headers['content-type']} ${body}`);
    arrivals.emit('request');
    if (answer === 'hang') hanging.push(response);
    else response.writeHead(answer).end();
  });
}

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  service = createServer(standIn);
  await new Promise<void>((resolve) => service.listen(0, '127.0.0.1', resolve));
  serviceOrigin = `http://127.0.0.1:${(service.address() as AddressInfo).port}`;
  const index = readFileSync(join(served.folder, 'index.html'), 'utf8');
  const withService = index.replace(": { apiBaseUrl: '' }", `: { apiBaseUrl: '${serviceOrigin}/api' }`);
  assert.notEqual(withService, index);
  writeFileSync(join(served.folder, 'with-service.html'), withService);
  chrome = await launchBrowser([], { allowedOrigins: [serviceOrigin] });
});

after(async () => {
  for (const response of hanging) response.destroy();
  await chrome?.close();
  await new Promise((resolve) => service?.close(resolve));
  await served?.stop();
});

const MODAL = 'tesk-feedback-modal';

// A page that names the stand-in as its web service. Telemetry would go there too, so the
// user's setting is off before the page starts: an older copy's page-storage key, which the
// first start moves into the settings (one start instead of a plain one to write it first).
async function openWithService(page: Page): Promise<void> {
  await page.addInitScript(() => localStorage.setItem('morvale.telemetry.enabled', 'false'));
  await openApp(page, served.origin, { path: 'with-service.html' });
}

async function withFeedback(page: Page, run: () => Promise<void>): Promise<void> {
  const lines = recordConsole(page);
  try {
    await page.evaluate(() => (globalThis as any).__service('TESK_FEEDBACK_MODAL@1').show());
    await expectDialogs(page, [MODAL]);
    await run();
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await page.close();
  }
}

async function fill(page: Page, subject: string, body: string, email: string): Promise<void> {
  for (const [selector, text] of [
    ['#feedback-subject', subject],
    ['#feedback-body', body],
    ['#feedback-email', email],
  ] as const) {
    await page.locator(`${MODAL} ${selector}`).click();
    await page.keyboard.type(text);
  }
}

const submit = (page: Page) => dialogButton(page, MODAL, 'Submit').click();
const errorLine = (page: Page) => page.locator(`${MODAL} .error`);
const emailInvalid = (page: Page) => page.locator(`${MODAL} #feedback-email`).getAttribute('invalid');

test('checks send nothing; a 500 shows the error, Submit again sends the same texts, a 2xx thanks and closes', async () => {
  received.length = 0;
  const page = await chrome.browser.newPage();
  await openWithService(page);
  await withFeedback(page, async () => {
    assert.equal(await page.locator(`${MODAL} .unavailable`).count(), 0);
    await fill(page, '   ', 'Lovely', ' knitter@example');
    await submit(page);
    assert.equal(await emailInvalid(page), '');
    await page.locator(`${MODAL} #feedback-email`).click();
    await page.keyboard.press('End');
    await page.keyboard.type('.');
    await page.waitForFunction(
      (tag) =>
        !document
          .querySelector('tesk-app')!
          .shadowRoot!.querySelector(tag)!
          .shadowRoot!.querySelector('#feedback-email')!
          .hasAttribute('invalid'),
      MODAL,
    );
    await page.keyboard.type('org ');
    await submit(page);
    assert.equal(await errorLine(page).count(), 0, 'a blank subject shows nothing');
    assert.deepEqual(received, [], 'and sends nothing');
    await page.locator(`${MODAL} #feedback-subject`).click();
    await page.keyboard.press('End');
    await page.keyboard.type('Hello');
    answer = 500;
    await submit(page);
    await errorLine(page).waitFor();
    assert.equal(await errorLine(page).textContent(), 'Failed to send feedback. Please try again.');
    answer = 200;
    await submit(page);
    await page.locator(`${MODAL} .thanks`).waitFor();
    assert.equal(received.length, 2);
    assert.equal(received[0], received[1]);
    // An e-mail field hands over its value without the blanks around it (the browser's rule).
    assert.equal(
      received[0],
      'POST /api/feedback application/json {"subject":"   Hello","body":"Lovely","email":"knitter@example.org","app":"tesk"}',
    );
    await dialogButton(page, MODAL, 'Close').click();
    await expectDialogs(page, []);
    await page.evaluate(() => (globalThis as any).__service('TESK_FEEDBACK_MODAL@1').show());
    await page.locator(`${MODAL} #feedback-subject`).waitFor();
    assert.equal(await page.locator(`${MODAL} .thanks`).count(), 0, 'reopened empty');
  });
});

test('a request that gets no answer ends in the error line after the 30 s time-out', async () => {
  received.length = 0;
  const page = await chrome.browser.newPage();
  await page.clock.install();
  await openWithService(page);
  await withFeedback(page, async () => {
    answer = 'hang';
    await fill(page, 'Subject', 'Body', 'a@b.co');
    await submit(page);
    await dialogButton(page, MODAL, 'Sending...').waitFor();
    // The page shows "Sending..." before its request has left; on a busy machine the time-out
    // run out at once would cancel it on the way.
    if (received.length === 0) await once(arrivals, 'request', { signal: AbortSignal.timeout(90_000) });
    await page.clock.runFor(30_000);
    await errorLine(page).waitFor();
    await dialogButton(page, MODAL, 'Submit').waitFor();
    assert.equal(received.length, 1);
  });
});

test('without the service’s address the form says so and Submit is off, with the reason', async () => {
  const page = await chrome.browser.newPage();
  const requests: string[] = [];
  page.on('request', (request) => {
    if (request.url().includes('/api/')) requests.push(request.url());
  });
  await openApp(page, served.origin);
  await withFeedback(page, async () => {
    assert.equal(
      await page.locator(`${MODAL} .unavailable`).textContent(),
      'Feedback cannot be sent from this copy of Morvale Tesk.',
    );
    await fill(page, 'Subject', 'Body', 'a@b.co');
    const send = dialogButton(page, MODAL, 'Submit');
    assert.equal(await send.getAttribute('disabled'), '');
    assert.equal(await send.getAttribute('title'), 'Feedback cannot be sent from this copy of Morvale Tesk.');
    await send.click({ force: true });
    if (process.env.TESK_SHOTS) await page.screenshot({ path: `${process.env.TESK_SHOTS}/feedback-unavailable.png` });
    assert.equal(await errorLine(page).count(), 0);
    assert.deepEqual(requests, []);
  });
});
