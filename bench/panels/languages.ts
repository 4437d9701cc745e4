// The page's languages in headless Chromium at 1280 x 800.
// - The switch through the language button of the open welcome dialog, English -> Arabic ->
//   German over and over, with the properties panel showing a full 1000 x 2000 chart: from the
//   press on the language in the list to the first painted frame in that language (median and
//   95th percentile; goal under 16 ms). The first switch to each language, which fetches its
//   texts, is printed apart. Between switches the page is left to finish the autosave each
//   switch starts (the language is part of the document), so the figure is the switch alone.
// - The page's start (navigation to the first chart frame, and to the splash gone) and the
//   bytes fetched, for the build carrying all 15 languages next to one carrying English only,
//   in the same run (goal at most 1.1 times), and the full build started in Arabic.
// Run (after scripts/build): node --import tsx bench/panels/languages.ts [--runs N] [--switches N]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { chromium, type Browser, type Page } from 'playwright-core';
import { CHROMIUM_SWITCHES, repoRoot, serveFolder, type ServedFolder } from '../../web/e2e/harness.ts';
import { latencyStats } from './frame-latency.ts';
import { START_MARKS, TRANSFER_BEFORE } from '../startup/start-marks.ts';
import { BUILD_CHART } from './page-chart.ts';

const { values: args } = parseArgs({
  options: { runs: { type: 'string', default: '5' }, switches: { type: 'string', default: '10' } },
});
const RUNS = Math.max(1, Number(args.runs));
const CYCLES = Math.max(1, Number(args.switches));
const START_GOAL_RATIO = 1.1;

function buildPage(folder: string, ...extra: string[]): string {
  const result = spawnSync(process.execPath, ['scripts/build-web.mjs', '--outdir', folder, ...extra], {
    cwd: repoRoot,
    encoding: 'utf8',
  });
  if (result.status !== 0) throw new Error(`building the page failed:\n${result.stdout}${result.stderr}`);
  return folder;
}

// Page side of the switch: the press on a language notes its time; each animation frame looks
// at the document's language and, once it is the one pressed, reads the clock after that
// frame's paint.
const SWITCH_PROBE = `
globalThis.__name = globalThis.__name || ((f) => f);
globalThis.__switch = {
  values: [],
  watch() {
    window.addEventListener('pointerdown', (event) => {
      const button = event.composedPath().find((n) => n instanceof HTMLElement && n.localName === 'button' && n.lang);
      if (!button) return;
      const at = event.timeStamp;
      const lang = button.lang;
      const look = () => {
        if (document.documentElement.lang === lang) setTimeout(() => this.values.push(performance.now() - at));
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }, { capture: true });
  },
  take() { const out = this.values; this.values = []; return out; },
  // The language is part of the document, so a switch is followed, a second later, by an
  // autosave of the whole chart. Resolves once that has passed: past the autosave's delay,
  // ten frames in a row come quickly (at most 30 s).
  settle() {
    return new Promise((resolve) => {
      const started = performance.now();
      let last = started;
      let quick = 0;
      const tick = (now) => {
        quick = now - last < 40 ? quick + 1 : 0;
        last = now;
        if ((now - started > 1500 && quick >= 10) || now - started > 30000) resolve(now - started);
        else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  },
  ${BUILD_CHART}
};
`;

async function chooseThroughDialog(page: Page, code: string): Promise<void> {
  await page.locator('tesk-start-modal ui-locale-picker button').click();
  await page.locator(`ui-locale-dropdown button[lang="${code}"]`).click();
  await page.waitForFunction((lang) => document.documentElement.lang === lang, code);
  await page.waitForFunction(
    () => !document.querySelector('tesk-app')?.shadowRoot?.querySelector('ui-locale-picker-modal'),
  );
  await page.evaluate(() => (globalThis as any).__switch.settle());
}

async function switchRows(browser: Browser, origin: string): Promise<void> {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => (globalThis as any).__kernel, undefined, { timeout: 120_000 });
  await page.evaluate(SWITCH_PROBE);
  await page.locator('tesk-start-modal ui-locale-picker button').waitFor({ timeout: 120_000 });
  await page.evaluate(() => (globalThis as any).__switch.build(1000, 2000));
  await page.locator('tesk-properties-panel tesk-panel-charting').waitFor();
  await page.evaluate(() => (globalThis as any).__switch.watch());

  const order = ['ar', 'de', 'en'];
  const first: string[] = [];
  for (const code of order) {
    await chooseThroughDialog(page, code);
    const [ms] = await page.evaluate(() => (globalThis as any).__switch.take() as number[]);
    first.push(`${code} ${ms?.toFixed(0)} ms`);
  }
  console.log(`first switch to each language (texts fetched): ${first.join(', ')}`);
  for (let i = 0; i < CYCLES; i++) for (const code of order) await chooseThroughDialog(page, code);
  const values: number[] = await page.evaluate(() => (globalThis as any).__switch.take());
  const { text, p95 } = latencyStats(values);
  console.log(
    `language switch en -> ar -> de with the welcome dialog and panel open on 1000 x 2000: ${text}, goal under 16 ms${p95 < 16 ? '' : ' (over the goal)'}`,
  );
  await page.close();
}

interface StartRun {
  chart: number;
  splashGone: number;
  bytes: number;
  requests: number;
}

// One start in a fresh context (empty cache and storage); `locale` is the stored language.
async function startRun(browser: Browser, origin: string, locale: string | null): Promise<StartRun> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.addInitScript(START_MARKS);
    if (locale !== null) await page.addInitScript(`localStorage.setItem('morvale-locale', '${locale}')`);
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(
      () => {
        const marks = (globalThis as any).__startup as Record<string, number>;
        return marks.chart !== undefined && marks.splashGone !== undefined;
      },
      undefined,
      { timeout: 120_000 },
    );
    const marks = await page.evaluate(() => (globalThis as any).__startup as Record<string, number>);
    // Everything fetched by the end of start-up (resource entries ended by the splash's end).
    const transfer = await page.evaluate(TRANSFER_BEFORE, Math.max(marks.chart!, marks.splashGone!));
    return { chart: marks.chart!, splashGone: marks.splashGone!, ...transfer };
  } finally {
    await context.close();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function startRows(browser: Browser, full: string, englishOnly: string): Promise<void> {
  const cases: { label: string; origin: string; locale: string | null; runs: StartRun[] }[] = [
    { label: 'all 15 languages, started in English', origin: full, locale: null, runs: [] },
    { label: 'English only', origin: englishOnly, locale: null, runs: [] },
    { label: 'all 15 languages, started in Arabic', origin: full, locale: 'ar', runs: [] },
  ];
  // Interleaved, so a busy moment of the machine falls on every case alike.
  for (let i = 0; i < RUNS; i++) for (const c of cases) c.runs.push(await startRun(browser, c.origin, c.locale));
  const summary = cases.map((c) => ({
    label: c.label,
    chart: median(c.runs.map((r) => r.chart)),
    splash: median(c.runs.map((r) => r.splashGone)),
    bytes: median(c.runs.map((r) => r.bytes)),
    requests: median(c.runs.map((r) => r.requests)),
  }));
  for (const s of summary) {
    console.log(
      `start, ${s.label}: first chart frame ${s.chart.toFixed(0)} ms, splash gone ${s.splash.toFixed(0)} ms, ${s.requests} requests, ${(s.bytes / 1024).toFixed(0)} KiB (median of ${RUNS})`,
    );
  }
  const [all, english, arabic] = summary as [(typeof summary)[0], (typeof summary)[0], (typeof summary)[0]];
  const ratio = (a: number, b: number) => (a / b).toFixed(2);
  const over = (a: number, b: number) => (a / b <= START_GOAL_RATIO ? '' : ' (over the goal)');
  console.log(
    `all languages / English only: start ${ratio(all.chart, english.chart)}x${over(all.chart, english.chart)}, bytes ${ratio(all.bytes, english.bytes)}x${over(all.bytes, english.bytes)}; started in Arabic: start ${ratio(arabic.chart, english.chart)}x, bytes ${ratio(arabic.bytes, english.bytes)}x (goal at most ${START_GOAL_RATIO}x)`,
  );
}

const scratch = mkdtempSync(join(tmpdir(), 'tesk-languages-bench-'));
const served: ServedFolder[] = [];
const browser = await chromium.launch({
  executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: [...CHROMIUM_SWITCHES],
});
try {
  const probe = await serveFolder(
    buildPage(join(scratch, 'probe'), '--entry', 'tesk/main=web/e2e/fixtures/probe-main.ts'),
  );
  served.push(probe);
  await switchRows(browser, probe.origin);
  const full = await serveFolder(buildPage(join(scratch, 'full')));
  const englishOnly = await serveFolder(buildPage(join(scratch, 'english'), '--languages', 'en'));
  served.push(full, englishOnly);
  await startRows(browser, full.origin, englishOnly.origin);
} finally {
  await browser.close();
  await Promise.all(served.map((s) => s.stop()));
  rmSync(scratch, { recursive: true, force: true });
}
