// The platform services in the page: their activation order, Copy Logs through the
// clipboard, the language command, the emergency unlock and the outbound-request guard.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

// What the tests use of the kernel and its services in the page.
type Registry = { consume(token: { id: string }): any };
declare global {
  var __kernel: Registry;
}

async function open(context: BrowserContext): Promise<{ page: Page; lines: string[] }> {
  const page = await context.newPage();
  const lines = recordConsole(page);
  await page.goto(`${served.origin}/index.html`);
  await page.waitForSelector('tesk-app', { state: 'attached' });
  await page.waitForFunction(() => globalThis.__kernel !== undefined);
  return { page, lines };
}

async function withContext(run: (context: BrowserContext) => Promise<void>, permissions: string[] = []): Promise<void> {
  const context = await chrome.browser.newContext();
  if (permissions.length > 0) await context.grantPermissions(permissions, { origin: served.origin });
  try {
    await run(context);
  } finally {
    await context.close();
  }
}

test('the platform services activate in order, the lazy eco mode on CORE_READY, with no page error', async () => {
  await withContext(async (context) => {
    const { page, lines } = await open(context);
    await page.waitForFunction(() => document.documentElement.lang !== '');
    // The first line each plug-in writes. The cursor manager, early in the bundle order,
    // requires the input manager, which requires the system configuration and through it the
    // serialization manager and the resource monitor: so they come before the render loop.
    const expected = [
      '@pv/system-logger',
      '@pv/system-events',
      '@pv/system-coordinator',
      '@pv/system-telemetry',
      '@pv/system-platform-profile',
      '@pv/system-runtime-profile',
      '@pv/system-i18n',
      '@pv/system-command-registry',
      '@pv/service-notifications',
      '@pv/system-resource-monitor',
      '@pv/system-render-loop',
      '@pv/system-api-client',
      '@pv/system-local-db',
      'kernel',
    ];
    const first = new Map<string, number>();
    lines.forEach((line, index) => {
      const tag = /^log: \[([^\]]+)\]/.exec(line)?.[1];
      if (tag && !first.has(tag)) first.set(tag, index);
    });
    const seen = expected.filter((name) => first.has(name)).sort((a, b) => (first.get(a) ?? 0) - (first.get(b) ?? 0));
    assert.deepEqual(seen, expected, lines.join('\n'));
    await page.waitForFunction(() => globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }) && true);
    const state = await page.evaluate(() => {
      const kernel = globalThis.__kernel as Registry & { isActivated(name: string): boolean };
      const coordinator = kernel.consume({ id: 'SYSTEM_COORDINATOR@1' });
      return {
        core: coordinator.getBarrierState('CORE_READY').reached,
        ready: coordinator.getBarrierState('APP_READY').reached,
        eco: kernel.isActivated('@pv/service-eco-mode'),
        lang: document.documentElement.lang,
        dir: document.documentElement.dir,
        deviceClass: document.documentElement.dataset.deviceClass,
        commands: kernel
          .consume({ id: 'SYSTEM_COMMANDS@1' })
          .listCommands()
          // The platform's own commands; the chart's plug-ins add theirs.
          .filter((command: { id: string }) => command.id.startsWith('common.'))
          .map((command: { id: string; title: string }) => `${command.id} ${command.title}`),
      };
    });
    // The start-up plan waits on barriers nothing here reaches, so APP_READY never is, and
    // the save reminder, waiting for it, is never armed.
    assert.equal(
      await page.evaluate(() => (globalThis.__kernel as any).isActivated('@pv/system-autosave-timer')),
      false,
    );
    assert.deepEqual(state, {
      core: true,
      ready: false,
      eco: true,
      lang: 'en',
      dir: 'ltr',
      deviceClass: 'desktop',
      commands: [
        'common.debug.copyClipboardLog Copy Logs',
        'common.coordinator.forceBail Emergency: Unlock Save',
        'common.locale.set Set Language',
        'common.additionalPlugins.toggle Additional Plugins',
        'common.eco.toggle Eco Mode',
        'common.commandPalette.show Show Command Palette',
      ],
    });
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  });
});

test('Copy Logs puts the log text on the clipboard', async () => {
  await withContext(
    async (context) => {
      const { page } = await open(context);
      const copied = await page.evaluate(async () => {
        await globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('common.debug.copyClipboardLog');
        return navigator.clipboard.readText();
      });
      assert.match(copied, /\[@pv\/system-i18n\] activated \(locale=en\)/);
      assert.match(copied, /\[@pv\/system-command-registry\] Command registry activated/);
    },
    ['clipboard-read', 'clipboard-write'],
  );
});

test("Set Language fetches only that language's texts, switches lang and dir, survives a reload, and refuses an unknown code", async () => {
  await withContext(async (context) => {
    const fetched: string[] = [];
    context.on('request', (request) => {
      const file = new URL(request.url()).pathname.match(/\/tesk\/i18n\/(.+)\.json$/)?.[1];
      if (file) fetched.push(file.replace(/-[0-9A-F]{8}$/, ''));
    });
    const { page } = await open(context);
    assert.deepEqual(fetched, [], 'an English page fetches no texts');
    const refused = await page.evaluate(async () => {
      const commands = globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' });
      await commands.executeCommand('common.locale.set', 'ar');
      await (globalThis as unknown as Record<symbol, { flush(): Promise<void> }>)[
        Symbol.for('tesk.app-settings')
      ]!.flush();
      return commands.executeCommand('common.locale.set', 'pt').catch((error: Error) => error.message);
    });
    assert.equal(refused, 'common.locale.set: unknown locale "pt"');
    const state = () =>
      page.evaluate(() => [
        document.documentElement.lang,
        document.documentElement.dir,
        globalThis.__kernel.consume({ id: 'I18N@1' }).t('ui_locale_picker.title'),
      ]);
    assert.deepEqual(await state(), ['ar', 'rtl', 'اختر اللغة']);
    await page.reload();
    await page.waitForFunction(() => globalThis.__kernel !== undefined);
    // At start the stored language's texts come before the kernel registers the tables.
    assert.deepEqual(await state(), ['ar', 'rtl', 'اختر اللغة']);
    assert.deepEqual(fetched, ['ar', 'ar']);

    // A language whose texts cannot be fetched is not switched to, and the page says why.
    await page.route('**/tesk/i18n/de-*.json', (route) => route.fulfill({ status: 503, body: '' }));
    const failure = await page.evaluate(() =>
      globalThis.__kernel
        .consume({ id: 'SYSTEM_COMMANDS@1' })
        .executeCommand('common.locale.set', 'de')
        .then(
          () => 'switched',
          (error: Error) => error.message,
        ),
    );
    assert.equal(failure, 'The texts for Deutsch could not be loaded (HTTP 503).');
    assert.deepEqual(await state(), ['ar', 'rtl', 'اختر اللغة']);
    await page.getByText('The texts for Deutsch could not be loaded (HTTP 503).').waitFor();
    await page.unroute('**/tesk/i18n/de-*.json');

    // Two choices in a row: the later one stands even when the earlier one's texts come last.
    let releaseGerman = () => {};
    const germanHeld = new Promise<void>((resolve) => (releaseGerman = resolve));
    await page.route('**/tesk/i18n/de-*.json', async (route) => {
      await germanHeld;
      await route.continue();
    });
    const germanAsked = page.waitForRequest('**/tesk/i18n/de-*.json');
    const slowGerman = page.evaluate(() =>
      globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('common.locale.set', 'de'),
    );
    await germanAsked;
    await page.evaluate(() =>
      globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('common.locale.set', 'fr'),
    );
    releaseGerman();
    await slowGerman;
    assert.deepEqual(await state(), ['fr', 'ltr', 'Choisir la langue']);
    await page.unroute('**/tesk/i18n/de-*.json');

    await page.evaluate(() =>
      globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('common.locale.set', 'pt-PT'),
    );
    assert.deepEqual(await state(), ['pt-PT', 'ltr', 'Selecionar idioma']);
  });
});

test('the emergency unlock does nothing when declined and resets the coordinator when accepted', async () => {
  await withContext(async (context) => {
    const { page } = await open(context);
    const questions: string[] = [];
    let answer = false;
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void (answer ? dialog.accept() : dialog.dismiss());
    });
    // A held document claim and an autosave waiting behind it. Given as text: the test
    // runner's transform would name the work's function with a helper the page does not have.
    await page.evaluate(`{
      const coordinator = globalThis.__kernel.consume({ id: 'SYSTEM_COORDINATOR@1' });
      const needs = { activity: { type: 'tesk_document', exclusive: true } };
      coordinator.tryImmediate({ needs });
      globalThis.__waiting = coordinator
        .enqueue({ name: 'tesk.file.autosave', needs, fn: async () => 'saved' })
        .then(String, (error) => error.message);
      null; // the block's value; a promise here would be awaited
    }`);
    const run = () =>
      page.evaluate(async () => {
        await globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('common.coordinator.forceBail');
        const coordinator = globalThis.__kernel.consume({ id: 'SYSTEM_COORDINATOR@1' });
        const notices = globalThis.__kernel.consume({ id: 'SERVICE_NOTIFICATIONS@1' }).getActiveNotifications();
        return {
          documentHeld: coordinator.hasActivity('tesk_document'),
          notices: notices.map((notice: { type: string; message: string }) => `${notice.type}: ${notice.message}`),
        };
      });

    assert.deepEqual(await run(), { documentHeld: true, notices: [] });
    answer = true;
    const accepted = await run();
    assert.deepEqual(accepted, {
      documentHeld: false,
      notices: ['warning: Coordinator force-reset. Save is still available, but reload soon (degraded mode).'],
    });
    assert.equal(
      await page.evaluate(() => (globalThis as unknown as { __waiting: Promise<string> }).__waiting),
      'Coordinator is shutting down',
    );
    assert.equal(questions.length, 2);
    assert.match(questions[0] ?? '', /^Force-reset coordinator\? This cancels pending operations/);
  });
});

test('the harness fails a test whose page sends a request to another origin or to the telemetry path', async () => {
  for (const target of ['http://127.0.0.2:9/elsewhere', 'http://example.invalid/elsewhere', '/api/telemetry/batch']) {
    const context = await chrome.browser.newContext();
    const { page } = await open(context);
    await page.evaluate((url) => fetch(url, { method: 'POST', body: '{}' }).catch(() => undefined), target);
    await assert.rejects(context.close(), /must not leave/, target);
  }
});

test('a request that a test route sends on with continue() is checked like any other', async () => {
  const context = await chrome.browser.newContext();
  const page = await context.newPage();
  // Any page of the local server will do: the guard judges by the page's origin.
  await page.goto(`${served.origin}/assets/favicon.ico`);
  await page.route('http://127.0.0.2:9/**', (route) => route.continue());
  await page.evaluate(() => fetch('http://127.0.0.2:9/elsewhere').catch(() => undefined));
  await assert.rejects(context.close(), /request to another origin: http:\/\/127\.0\.0\.2:9\/elsewhere/);
});
