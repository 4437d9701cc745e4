// The page boots from the real local server in Chromium: splash, start-up, settings kept in
// the browser database across reloads and pages, and failures shown on the splash.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let app: ServedPage;
let failing: ServedPage;
let withUi: ServedPage;
let staged: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  app = await serveBuiltPage();
  failing = await serveBuiltPage('tesk/main=web/e2e/fixtures/failing-main.ts');
  withUi = await serveBuiltPage('tesk/main=web/e2e/fixtures/ui-main.ts');
  // The application without its start-up action: the splash stays up for inspection.
  staged = await serveBuiltPage('tesk/main=web/e2e/fixtures/startup-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await app?.stop();
  await failing?.stop();
  await withUi?.stop();
  await staged?.stop();
});

async function withContext(run: (context: BrowserContext) => Promise<void>): Promise<void> {
  const context = await chrome.browser.newContext();
  try {
    await run(context);
  } finally {
    await context.close();
  }
}

async function openBooted(context: BrowserContext, origin = app.origin): Promise<{ page: Page; lines: string[] }> {
  const page = await context.newPage();
  const lines = recordConsole(page);
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector('tesk-app', { state: 'attached' });
  return { page, lines };
}

// The page's installed settings store, reached through the page-wide slot the starter fills.
type Settings = {
  get(key: string): string | null;
  set(key: string, value: string): void;
  addInteger(key: string, delta: number): void;
  flush(): Promise<void>;
  getLastWriteError(): unknown;
  subscribe(match: { key: string }, listener: (key: string, value: string | null) => void): () => void;
};
declare global {
  var __settings: () => Settings;
}
const installSettingsProbe = (page: Page) =>
  page.evaluate(() => {
    globalThis.__settings = () => (globalThis as unknown as Record<symbol, Settings>)[Symbol.for('tesk.app-settings')]!;
  });

test('the assets the start page links are served as themselves, not as the page', async () => {
  for (const [path, type] of [
    ['/assets/favicon.ico', 'image/x-icon'],
    ['/assets/font-frontend/harvel-import.css', 'text/css'],
    ['/assets/font-frontend/harvel-display-bold.woff2', 'font/woff2'],
    ['/assets/font-frontend/harvel-display-regular.woff2', 'font/woff2'],
  ]) {
    const response = await fetch(`${app.origin}${path}`);
    assert.equal(response.status, 200, path);
    assert.equal(response.headers.get('content-type'), type, path);
  }
});

test('before the page is interactive the splash shows its start-up texts over everything', async () => {
  await withContext(async (context) => {
    const { page } = await openBooted(context, staged.origin);
    await page.waitForFunction(() => document.title === 'Morvale Tesk');
    await page.waitForFunction(() => document.querySelector('#tesk-startup-progress')?.textContent?.includes('5/30'));
    // No helper functions inside evaluate: the test runner's transform would name them.
    const splash = await page.evaluate(() => ({
      title: document.querySelector('#tesk-startup-title')?.textContent,
      status: document.querySelector('#tesk-startup-status')?.textContent,
      progress: document.querySelector('#tesk-startup-progress')?.textContent,
      phase: document.querySelector('[data-tesk-startup-modal]')?.getAttribute('data-phase'),
      onTop: getComputedStyle(document.querySelector('[data-tesk-startup-modal]')!).zIndex,
      spinning: getComputedStyle(document.querySelector('.tesk-startup-spinner-container .tesk-startup-spinner')!)
        .animationName,
      button: {
        hidden: document.querySelector<HTMLButtonElement>('#tesk-startup-button')!.hidden,
        disabled: document.querySelector<HTMLButtonElement>('#tesk-startup-button')!.disabled,
        text: document.querySelector('#tesk-startup-button')!.textContent,
      },
      pageData: (window as unknown as { __MORVALE_DATA__: unknown }).__MORVALE_DATA__,
      isolated: self.crossOriginIsolated,
    }));
    assert.deepEqual(splash, {
      title: 'Morvale Tesk',
      status: 'Starting…',
      progress: 'Core ready 17% (5/30: startup.core-ready)',
      phase: 'initial',
      onTop: '10000',
      spinning: 'tesk-spin',
      button: { hidden: true, disabled: true, text: 'Get Started' },
      pageData: { apiBaseUrl: '' },
      isolated: true,
    });
  });
});

test('the page boots from the local server: plug-ins started, root element mounted, the splash gone once interactive', async () => {
  await withContext(async (context) => {
    const { page, lines } = await openBooted(context);
    await page.waitForFunction(() => document.querySelector('[data-tesk-startup-modal]') === null);
    assert.equal(await page.evaluate(() => self.crossOriginIsolated), true);
    // In order, whatever other plug-ins join the list later.
    const expected = [
      /^log: Starting Tesk Application\.\.\.$/,
      /^log: Loading \d+ plugins$/,
      /^log: \[@pv\/system-logger-provider\] Initialized with 2 transport\(s\)$/,
      /^log: \[@pv\/system-logger\] activated$/,
      /^log: \[@pv\/system-events\] activated$/,
      /^log: \[kernel\] all plugins activated successfully\.$/,
      /^log: %c\[kernel\] Tesk application startup complete\./,
    ];
    let at = 0;
    for (const line of lines) if (expected[at]?.test(line)) at++;
    assert.equal(at, expected.length, `boot lines out of order or missing:\n${lines.join('\n')}`);
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  });
});

test('the graphics probe asks for a GPU adapter only once the chart canvas holds the chart', async () => {
  await withContext(async (context) => {
    // At the probe's first call: the chart canvas's backing size and whether any pixel of it
    // is painted.
    // (A text: the test runner's compiler would name the inner functions through a helper the
    // page lacks.)
    await context.addInitScript(`
      const find = (root) => {
        const hit = root.querySelector('tesk-chart-canvas');
        if (hit) return hit;
        for (const element of root.querySelectorAll('*')) {
          const inner = element.shadowRoot ? find(element.shadowRoot) : null;
          if (inner) return inner;
        }
        return null;
      };
      const gpu = Object.getPrototypeOf(navigator.gpu);
      const ask = gpu.requestAdapter;
      gpu.requestAdapter = function (...rest) {
        if (!globalThis.__probeSaw) {
          const canvas = find(document)?.shadowRoot?.querySelector('canvas') ?? null;
          const pixels =
            canvas && canvas.width > 0 && canvas.height > 0
              ? canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data
              : new Uint8ClampedArray(0);
          globalThis.__probeSaw = { width: canvas?.width ?? 0, painted: pixels.some((value) => value !== 0) };
        }
        return ask.apply(this, rest);
      };
    `);
    const { page } = await openBooted(context);
    await page.waitForFunction(() => '__probeSaw' in globalThis, undefined, { timeout: 60_000 });
    const saw = await page.evaluate(
      () => (globalThis as unknown as { __probeSaw: { width: number; painted: boolean } }).__probeSaw,
    );
    assert.equal(saw.painted, true, `the canvas at the probe: ${JSON.stringify(saw)}`);
  });
});

test('settings written through appSettings in a plain page persist across a reload', async () => {
  await withContext(async (context) => {
    const { page } = await openBooted(context);
    await installSettingsProbe(page);
    await page.evaluate(async () => {
      __settings().set('tesk-canvas-theme', 'dark');
      __settings().set('morvale-locale', 'de');
      await __settings().flush();
    });
    await page.reload();
    await page.waitForSelector('tesk-app', { state: 'attached' });
    await installSettingsProbe(page);
    const kept = await page.evaluate(() => [__settings().get('tesk-canvas-theme'), __settings().get('morvale-locale')]);
    assert.deepEqual(kept, ['dark', 'de']);
  });
});

test('a setting written in one page reaches another open page of the site', async () => {
  await withContext(async (context) => {
    const { page: writer } = await openBooted(context);
    const { page: reader } = await openBooted(context);
    await installSettingsProbe(writer);
    await installSettingsProbe(reader);
    const heard = reader.evaluate(
      () =>
        new Promise((resolve) => __settings().subscribe({ key: 'tesk-show-rulers' }, (_key, value) => resolve(value))),
    );
    await writer.evaluate(async () => {
      __settings().set('tesk-show-rulers', 'false');
      await __settings().flush();
    });
    assert.equal(await heard, 'false');
  });
});

test('integer adds are summed in the browser database, and a stored non-integer refuses the add', async () => {
  await withContext(async (context) => {
    const { page } = await openBooted(context);
    await installSettingsProbe(page);
    const result = await page.evaluate(async () => {
      const settings = __settings();
      settings.set('tesk-count', '41');
      await settings.flush();
      settings.addInteger('tesk-count', 1);
      await settings.flush();
      // Another writer leaves a text the page does not know about.
      await new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('MORVALE_APP_STORAGE', 1);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction('settings', 'readwrite');
          tx.objectStore('settings').put('many', 'tesk-other');
          tx.oncomplete = () => (db.close(), resolve());
          tx.onerror = () => reject(tx.error);
        };
      });
      settings.addInteger('tesk-other', 1);
      const refused = await settings.flush().then(
        () => 'written',
        (error: Error) => error.message,
      );
      return { count: settings.get('tesk-count'), refused };
    });
    assert.deepEqual(result, {
      count: '42',
      refused: 'MORVALE_APP_STORAGE/settings holds a non-integer at "tesk-other"',
    });
  });
});

test('older page-storage keys move into the settings on the first start; the autosave key stays', async () => {
  await withContext(async (context) => {
    // Keys an older page left behind, present before any script of the page runs (again on reload).
    await context.addInitScript(() => {
      localStorage.setItem('tesk-panel-tab', 'sim');
      localStorage.setItem('tesk-autosave', 'old');
      localStorage.setItem('morvale-locale', 'fr');
    });
    const { page } = await openBooted(context);
    await installSettingsProbe(page);
    const first = await page.evaluate(() => ({
      moved: [
        __settings().get('tesk-panel-tab'),
        __settings().get('morvale-locale'),
        __settings().get('tesk-autosave'),
      ],
      marker: __settings().get('migrated:tesk'),
      left: Object.keys(localStorage).sort(),
    }));
    assert.deepEqual(first.moved, ['sim', 'fr', null]);
    assert.match(first.marker ?? '', /^\d{4}-\d{2}-\d{2}$/);
    assert.deepEqual(first.left, ['tesk-autosave']);
    await page.evaluate(async () => {
      __settings().set('tesk-panel-tab', 'properties');
      await __settings().flush();
    });
    await page.reload();
    await page.waitForSelector('tesk-app', { state: 'attached' });
    await installSettingsProbe(page);
    const again = await page.evaluate(() => ({
      tab: __settings().get('tesk-panel-tab'),
      left: Object.keys(localStorage).sort(),
    }));
    assert.deepEqual(
      again,
      { tab: 'properties', left: ['tesk-autosave'] },
      'reappearing keys are removed, not moved again',
    );
  });
});

test('in the desktop shell the settings come from and go to the shell through its command binding', async () => {
  await withContext(async (context) => {
    // Stands in for the host's binding, which the desktop shell injects at document start.
    // Given as text: the test runner's transform would add helpers the page does not have.
    await context.addInitScript({
      content: `
        const calls = [];
        // The announcements already seen, so the welcome dialog writes nothing of its own.
        const settings = {
          'tesk-canvas-theme': 'dark',
          'tesk-announcements-seen-through': '2026-10-03',
          'tesk-announcement-first-seen-on': '2026-10-03',
        };
        Object.defineProperty(window, '__TESK_HOST__', {
          value: Object.freeze({
            calls,
            invoke: async (command, args) => {
              calls.push([command, args]);
              if (command === 'storage_settings_read') return { ...settings };
              if (command === 'storage_settings_write') {
                for (const { key, value } of args.changes) {
                  if (value === null) delete settings[key];
                  else settings[key] = value;
                }
                return null;
              }
              throw 'unknown command ' + command;
            },
            listen: () => () => {},
          }),
        });`,
    });
    const { page } = await openBooted(context);
    await installSettingsProbe(page);
    const seen = await page.evaluate(async () => {
      const settings = __settings();
      const theme = settings.get('tesk-canvas-theme');
      settings.set('morvale-locale', 'sv');
      await settings.flush();
      return {
        theme,
        pageData: (window as unknown as { __MORVALE_DATA__: unknown }).__MORVALE_DATA__,
        calls: (window as unknown as { __TESK_HOST__: { calls: unknown[] } }).__TESK_HOST__.calls,
        databases: (await indexedDB.databases()).map((db) => db.name),
      };
    });
    // The settings calls in order; the pattern library reads the shell's binary store too
    // (never the page's database).
    const settingsCalls = (seen.calls as [string, unknown][]).filter(([command]) =>
      command.startsWith('storage_settings'),
    );
    assert.deepEqual(
      { ...seen, calls: settingsCalls },
      {
        theme: 'dark',
        pageData: { apiBaseUrl: '', mobileTarget: 'desktop-linux' },
        calls: [
          ['storage_settings_read', undefined],
          ['storage_settings_write', { changes: [{ key: 'morvale-locale', value: 'sv' }] }],
        ],
        databases: [],
      },
    );
    assert.ok(seen.calls.some((call) => JSON.stringify(call) === '["storage_list",{"store":"TESK_PATTERN_LIBRARY"}]'));
  });
});

// Whether the splash still shows that the start is under way. (No named functions inside
// the page's callback: the test runner's transform would name them with a helper the page
// lacks.)
function splashBusySigns(page: Page): Promise<{ spinner: boolean; progress: boolean }> {
  return page.evaluate(() => {
    const [spinner, progress] = ['.tesk-startup-spinner', '#tesk-startup-progress'].map(
      (selector) => (document.querySelector(selector)?.getClientRects().length ?? 0) > 0,
    );
    return { spinner: spinner ?? true, progress: progress ?? true };
  });
}

test('settings that cannot be loaded stop the start with the reason on the splash', async () => {
  await withContext(async (context) => {
    const { page } = await openBooted(context);
    // A newer version of the settings database, as a newer release in another tab would leave.
    await page.evaluate(
      () =>
        new Promise<void>((resolve, reject) => {
          const open = indexedDB.open('MORVALE_APP_STORAGE', 2);
          open.onsuccess = () => (open.result.close(), resolve());
          open.onerror = () => reject(open.error);
        }),
    );
    const lines = recordConsole(page);
    await page.reload();
    await page.waitForFunction(() => document.querySelector('#tesk-startup-status')?.textContent !== 'Starting…');
    const status = await page.locator('#tesk-startup-status').textContent();
    assert.equal(status, 'Morvale Tesk could not load your settings, so it cannot start. Reload the page.');
    assert.deepEqual(await splashBusySigns(page), { spinner: false, progress: false });
    assert.ok(
      lines.some((line) => line.startsWith('error: [app-starter] settings could not be loaded')),
      lines.join('\n'),
    );
    assert.ok(!lines.includes('log: Starting Tesk Application...'), 'the main bundle is not loaded');
    assert.equal(await page.locator('tesk-app').count(), 0);
  });
});

test('a plug-in that fails to start is named on the splash and the started ones are rolled back', async () => {
  await withContext(async (context) => {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await page.goto(`${failing.origin}/index.html`);
    await page.waitForFunction(() => document.querySelector('#tesk-startup-status')?.textContent !== 'Starting…');
    const status = await page.locator('#tesk-startup-status').textContent();
    assert.equal(status, 'Morvale Tesk could not start (the failing plug-in refuses to start). Reload the page.');
    assert.deepEqual(await splashBusySigns(page), { spinner: false, progress: false });
    assert.equal(await page.locator('tesk-app').count(), 0);
    assert.ok(
      lines.some((line) => line.startsWith('error: [kernel] activation failed: the failing plug-in refuses to start')),
      lines.join('\n'),
    );
    assert.ok(lines.includes('log: [@pv/system-events] deactivated'), 'the started plug-ins are deactivated');
    assert.ok(lines.includes('log: [@pv/system-logger] deactivated'));
  });
});

test('the root element renders the foreground contributions in order, one element each, kept while contributed', async () => {
  await withContext(async (context) => {
    const { page } = await openBooted(context, withUi.origin);
    const state = await page.evaluate(async () => {
      type Probe = {
        registry: { register(c: object): void; unregister(c: object): void };
        journal: string[];
        tags(): string[];
        settle(): Promise<void>;
      };
      const { registry, journal, tags, settle } = (window as unknown as { __uiProbe: Probe }).__uiProbe;
      const root = document.querySelector('tesk-app')!;
      registry.register({
        point: 'foreground-layer',
        componentTag: 'x-canvas',
        order: 50,
        componentAttributes: { mode: 'chart' },
      });
      registry.register({ point: 'foreground-layer', componentTag: 'x-toolbar', order: 5 });
      registry.register({ point: 'background-layer', componentTag: 'x-backdrop', order: 1 });
      await settle();
      const canvas = root.shadowRoot!.querySelector('x-canvas')!;
      const first = { tags: tags(), mode: canvas.getAttribute('mode') };
      registry.register({ point: 'foreground-layer', componentTag: 'x-palette', order: 10000 });
      registry.unregister({ point: 'foreground-layer', componentTag: 'x-toolbar' });
      await settle();
      return { first, second: tags(), canvasKept: root.shadowRoot!.querySelector('x-canvas') === canvas, journal };
    });
    assert.deepEqual(state, {
      first: { tags: ['x-toolbar', 'x-canvas'], mode: 'chart' },
      second: ['x-canvas', 'x-palette'],
      canvasKept: true,
      journal: ['mounted x-toolbar', 'mounted x-canvas', 'unmounted x-toolbar', 'mounted x-palette'],
    });
  });
});
