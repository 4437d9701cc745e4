// Page-test harness: the real local server (build/tesk-serve) on a folder, and Debian's
// Chromium driven by playwright-core. Never a downloaded browser.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, renameSync, rmSync } from 'node:fs';
import { createServer, type AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page, type Request, type Route } from 'playwright-core';

type RouteHandler = (route: Route, request: Request) => unknown;

export const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
export const builtWebroot = join(repoRoot, 'build', 'webroot');

// Builds the page into a folder of the test's own with the project's build script; each entry
// OUT=IN replaces the source of a bundle (tesk/main=web/e2e/fixtures/ui-main.ts).
function buildPage(folder: string, ...entries: string[]): string {
  const args = ['scripts/build-web.mjs', '--outdir', folder, ...entries.flatMap((entry) => ['--entry', entry])];
  const result = spawnSync(process.execPath, args, { cwd: repoRoot, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`building the page failed:\n${result.stdout}${result.stderr}`);
  return folder;
}

export interface ServedFolder {
  origin: string; // http://localhost:<port>
  stop(): Promise<void>;
}

// Starts build/tesk-serve on a folder and resolves once it prints its address. The server takes
// the first free port of the app's range; files running side by side share that range, so a
// full range is waited out (bounded) rather than failed at once.
export async function serveFolder(folder: string = builtWebroot): Promise<ServedFolder> {
  const deadline = Date.now() + 60_000;
  for (;;) {
    try {
      return await startServer(folder);
    } catch (error) {
      if (!/no available port/.test(String(error)) || Date.now() > deadline) throw error;
      await delay(250);
    }
  }
}

function startServer(folder: string): Promise<ServedFolder> {
  const child: ChildProcess = spawn(join(repoRoot, 'build', 'tesk-serve'), [folder], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let output = '';
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const origin = /at (http:\/\/localhost:\d+)\//.exec(output)?.[1];
      if (origin) {
        child.stdout?.off('data', onData);
        resolve({
          origin,
          stop: () =>
            new Promise<void>((done) => {
              if (child.exitCode !== null) return done();
              child.once('exit', () => done());
              child.kill('SIGTERM');
            }),
        });
      }
    };
    child.stdout?.on('data', onData);
    child.stderr?.on('data', (chunk: Buffer) => (output += chunk.toString()));
    child.once('exit', (code) => reject(new Error(`tesk-serve ended with ${code}: ${output}`)));
    child.once('error', reject);
  });
}

export interface ServedPage extends ServedFolder {
  folder: string;
}

// Builds the page (see buildPage) into a temporary folder and serves it; stop() also removes the
// folder. Under scripts/run-node-tests.mjs (TESK_PAGE_CACHE set) each page is built once for the
// whole run and shared by the files that serve it, and the page without replaced entries is
// build/webroot as scripts/build left it.
export async function serveBuiltPage(...entries: string[]): Promise<ServedPage> {
  const cache = process.env.TESK_PAGE_CACHE;
  if (cache) {
    const folder = entries.length === 0 ? builtWebroot : await cachedPage(cache, entries);
    const served = await serveFolder(folder);
    return { folder, ...served };
  }
  const folder = mkdtempSync(join(tmpdir(), 'tesk-page-'));
  const removeFolder = () => rmSync(folder, { recursive: true, force: true });
  try {
    const served = await serveFolder(buildPage(folder, ...entries));
    return { folder, origin: served.origin, stop: () => served.stop().finally(removeFolder) };
  } catch (error) {
    removeFolder();
    throw error;
  }
}

// The page of these entries in the run's cache, built by the first file that asks for it while
// the others wait for it: the builder holds a lock folder and moves the finished page in place.
async function cachedPage(cache: string, entries: readonly string[]): Promise<string> {
  const key = createHash('sha256')
    .update(JSON.stringify([...entries].sort()))
    .digest('hex')
    .slice(0, 16);
  const folder = join(cache, key);
  const lock = `${folder}.lock`;
  const deadline = Date.now() + 300_000;
  mkdirSync(cache, { recursive: true });
  while (!existsSync(folder)) {
    if (takeLock(lock)) {
      try {
        const building = `${folder}.building`;
        rmSync(building, { recursive: true, force: true });
        renameSync(buildPage(building, ...entries), folder);
      } finally {
        rmSync(lock, { recursive: true, force: true });
      }
    } else if (Date.now() > deadline) {
      throw new Error(`the page ${entries.join(' ')} was not built within 5 minutes (lock ${lock})`);
    } else {
      await delay(100);
    }
  }
  return folder;
}

function takeLock(path: string): boolean {
  try {
    mkdirSync(path);
    return true;
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'EEXIST') return false;
    throw error;
  }
}

export interface LaunchedBrowser {
  browser: Browser;
  close(): Promise<void>;
}

// The page's telemetry batches would go here; no page test may ever reach it.
export const TELEMETRY_BATCH_PATH = '/api/telemetry/batch';

const isLocalServer = (url: URL) =>
  url.protocol === 'http:' && (url.hostname === 'localhost' || url.hostname === '127.0.0.1');

// Why a request may not leave: it goes to an origin other than its page's (a main-frame
// navigation may only go to the local server), or to the telemetry path. Null when it may go.
// `allowed` names origins a test stands up on loopback for the page to reach (a stand-in web
// service); they may be reached from the page, telemetry excepted. `url` is where the request
// goes when a route sends it on to another address.
export function outboundViolation(
  request: Request,
  allowed: ReadonlySet<string> = new Set(),
  url: string = request.url(),
): string | null {
  const target = new URL(url);
  if (!['http:', 'https:', 'ws:', 'wss:'].includes(target.protocol)) return null;
  if (target.pathname === TELEMETRY_BATCH_PATH) return `telemetry request ${request.method()} ${url}`;
  if (allowed.has(target.origin) && !request.isNavigationRequest()) return null;
  let frame;
  try {
    frame = request.frame();
  } catch {
    return isLocalServer(target) ? null : `request from a worker to another origin: ${url}`;
  }
  const mainFrame = frame.page().mainFrame();
  if (request.isNavigationRequest() && frame === mainFrame) {
    return isLocalServer(target) ? null : `navigation away from the local server: ${url}`;
  }
  const pageUrl = new URL(mainFrame.url());
  return pageUrl.origin === target.origin ? null : `request to another origin: ${url} (page ${pageUrl.origin})`;
}

// How long a page wait may take before it fails, unless a test says otherwise. Page test files
// run side by side, so on a two-core machine a page boots at a fraction of the speed it has
// alone; a wait that runs out is a hang, never a slow page.
const PAGE_WAIT_MS = 90_000;

// Every context the tests open fails its close() when its pages made a request that may not
// leave them (see outboundViolation). Checking each request by intercepting it costs a round
// trip through this process for every file the page loads (seconds per page start on a busy
// two-core machine), so a context is watched from its request events, and the browser's own
// proxy setting keeps anything but loopback from leaving (see launchBrowser). A context where
// the test routes requests itself is intercepted instead, as before: the guard is its last
// route, so a request the test answers is the test's and one it passes on is checked and,
// when it may not go, refused before it leaves. A request the test's route sends on with
// continue() skips the routes behind it, the guard's among them, so continue() checks first.
function guardOutboundRequests(browser: Browser, allowed: ReadonlySet<string>): () => string[] {
  const violations: string[] = [];
  const guard = (context: BrowserContext) => {
    const own: string[] = [];
    const found = (violation: string) => {
      own.push(violation);
      violations.push(violation);
    };
    // Set once the guard's route is in place: from then on it sees every request.
    let routed = false;
    context.on('request', (request) => {
      if (routed) return;
      const violation = outboundViolation(request, allowed);
      if (violation) found(violation);
    });
    const contextRoute = context.route.bind(context);
    let routing: Promise<void> | null = null;
    const intercept = () =>
      (routing ??= contextRoute('**/*', async (route, request) => {
        const violation = outboundViolation(request, allowed);
        if (!violation) return route.fallback();
        found(violation);
        return route.abort('blockedbyclient');
      }).then(() => {
        routed = true;
      }));
    const checkedOnContinue =
      (handler: RouteHandler): RouteHandler =>
      (route, request) => {
        const sendOn = route.continue.bind(route);
        route.continue = async (options) => {
          const violation = outboundViolation(request, allowed, options?.url ?? request.url());
          if (!violation) return sendOn(options);
          found(violation);
          return route.abort('blockedbyclient');
        };
        return handler(route, request);
      };
    const wrapped = new WeakSet<object>();
    const interceptFirst = (owner: Pick<BrowserContext, 'route'>) => {
      if (wrapped.has(owner)) return;
      wrapped.add(owner);
      const ownRoute = owner.route.bind(owner);
      owner.route = async (url, handler, options) => {
        await intercept();
        return ownRoute(url, checkedOnContinue(handler), options);
      };
    };
    interceptFirst(context);
    context.on('page', interceptFirst);
    const newPage = context.newPage.bind(context);
    context.newPage = async () => {
      const page = await newPage();
      interceptFirst(page);
      return page;
    };
    return () => {
      if (own.length === 0) return;
      const reported = own.splice(0);
      for (const violation of reported) violations.splice(violations.indexOf(violation), 1);
      throw new Error(`the page made requests that must not leave it:\n${reported.join('\n')}`);
    };
  };
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    context.setDefaultTimeout(PAGE_WAIT_MS);
    const check = guard(context);
    const close = context.close.bind(context);
    context.close = async (...closeArgs) => {
      await close(...closeArgs);
      check();
    };
    return context;
  };
  browser.newPage = async (...args) => {
    const context = await browser.newContext(...args);
    const page = await context.newPage();
    const close = page.close.bind(page);
    page.close = async (...closeArgs) => {
      await close(...closeArgs);
      await context.close();
    };
    return page;
  };
  return () => violations.splice(0);
}

// The switches every headless Chromium of the tests and benches starts with: WebGPU and WebGL2
// on the software renderer, and nothing that reaches out on its own.
export const CHROMIUM_SWITCHES: readonly string[] = [
  '--no-sandbox',
  '--disable-gpu-sandbox',
  '--enable-unsafe-webgpu',
  '--enable-features=Vulkan',
  '--use-angle=swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

// A proxy on loopback that answers nothing: the browser sends it every request for a host
// other than loopback (which Chromium never proxies), so none of them leaves the machine.
async function refusingProxy(): Promise<{ address: string; close(): Promise<void> }> {
  const server = createServer((socket) => socket.destroy());
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  server.unref();
  return {
    address: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

// Headless Chromium with WebGPU (SwiftShader), closed network noise off, and no way off the
// machine (see refusingProxy). playwright gives every launch a fresh temporary profile of its
// own; `extraArgs` adds switches.
//
// How the page is composited: `compositing`, else TESK_PAGE_COMPOSITING, else on the GPU process.
// The page-test runner asks for software: on the software GPU every frame goes through
// SwiftShader, and a frame under a blurred dialog backdrop then takes a quarter to a whole
// second on a busy machine (each click and scroll waits for frames), where the software
// compositor draws it in milliseconds. WebGL2 and WebGPU stay available either way; a file
// whose 3-D view draws from WebGL every frame asks for the GPU, or each frame is read back.
export async function launchBrowser(
  extraArgs: readonly string[] = [],
  options: { allowedOrigins?: readonly string[]; compositing?: 'gpu' | 'software' } = {},
): Promise<LaunchedBrowser> {
  const compositing = options.compositing ?? process.env.TESK_PAGE_COMPOSITING ?? 'gpu';
  const compositingArgs = compositing === 'software' ? ['--disable-gpu-compositing'] : [];
  const proxy = await refusingProxy();
  let browser: Browser;
  try {
    browser = await chromium.launch({
      executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: [...CHROMIUM_SWITCHES, ...compositingArgs, `--proxy-server=${proxy.address}`, ...extraArgs],
    });
  } catch (error) {
    await proxy.close();
    throw error;
  }
  const unreported = guardOutboundRequests(browser, new Set(options.allowedOrigins ?? []));
  return {
    browser,
    close: async () => {
      await browser.close();
      await proxy.close();
      const left = unreported();
      if (left.length > 0) throw new Error(`the page made requests that must not leave it:\n${left.join('\n')}`);
    },
  };
}

// Writes a picture of the page for a person to look at (the tours and the panels' pictures).
// Nothing checks them, so a run where nobody will look (CI sets TESK_PICTURES=off) skips the
// capture: a full-window picture costs about a second on a busy two-core machine, and a tour
// takes dozens.
export async function writePicture(page: Page, path: string): Promise<void> {
  if (process.env.TESK_PICTURES === 'off') return;
  await page.screenshot({ path });
}

// Collects a page's console lines and uncaught errors, for assertions and for failures.
export function recordConsole(page: Page): string[] {
  const lines: string[] = [];
  page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
  return lines;
}

// Resolves once the page's settings store has written every change it holds, e.g. before a
// reload that should find them.
export function flushSettings(page: Page): Promise<void> {
  return page.evaluate(() =>
    (globalThis as unknown as Record<symbol, { flush(): Promise<void> }>)[Symbol.for('tesk.app-settings')]!.flush(),
  );
}

/** Waits until the page's main bundle has started the kernel (test mains put it on
 *  window.__kernel, null when the start failed). A failed start fails at once, and a stalled
 *  one says what the boot splash showed, instead of a bare timeout. */
export async function waitForKernel(page: Page): Promise<void> {
  try {
    await page.waitForFunction(() => '__kernel' in globalThis);
  } catch (error) {
    throw new Error(`The page's kernel did not start; the splash read: ${await splashText(page)}`, { cause: error });
  }
  if (await page.evaluate(() => (globalThis as { __kernel?: unknown }).__kernel == null)) {
    throw new Error(`The page's kernel failed to start; the splash read: ${await splashText(page)}`);
  }
}

function splashText(page: Page): Promise<string> {
  return page
    .evaluate(() => document.querySelector('[data-tesk-startup-modal]')?.textContent?.trim() || '(no splash)')
    .catch((error: Error) => `(the page could not be read: ${error.message})`);
}
