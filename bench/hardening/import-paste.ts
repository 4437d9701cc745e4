// A 2 MiB pasted instruction text in the instructions import box, beside a plain text area of
// the page given the same text: 69 long rows (just under the importer's 2 MiB), and ordinary
// rows of some 70 characters up to the same size. For each, from a Chromium trace, the page
// thread's longest task over the paste (until the text shows), over each of a few keys typed
// at its end, and (the import box) over a Parse until its results show; and the JS heap after.
// Each figure is the median of TESK_BENCH_RUNS runs (3), each in a fresh page.
//   node --import tsx bench/hardening/import-paste.ts
// The page is built from the sources with the project's web build.
import type { ElementHandle, Page } from 'playwright-core';
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { dialogButton, expectDialogs, openApp } from '../../web/e2e/modal-page.ts';
import type { TraceEvent } from '../trace-event.ts';

const MAX_CHARS = 2 * 1024 * 1024;
const KEYS = 8;
const RUNS = Number(process.env.TESK_BENCH_RUNS ?? 3);

/** 69 rows of ordinary stitches, each about 30,000 characters, the whole under 2 MiB. */
function longRowsText(): string {
  const rowChars = Math.floor(MAX_CHARS / 69) - 16;
  const unit = 'k2, p3, k1, p1, ';
  return Array.from({ length: 69 }, (_, i) => {
    const head = `Row ${i + 1}: `;
    const body = unit.repeat(Math.floor((rowChars - head.length) / unit.length));
    return `${head}${body}k1.`;
  }).join('\n');
}

/** Ordinary rows of a real pattern, up to the same length. */
function realRowsText(chars: number): string {
  const rows: string[] = [];
  let length = 0;
  for (let i = 1; length < chars - 200; i++) {
    const row = `Row ${i} (${i % 2 ? 'RS' : 'WS'}): k2, p3, *k1, p1, repeat from * to last 3 sts, k3.`;
    rows.push(row);
    length += row.length + 1;
  }
  return rows.join('\n');
}

function longestMainTask(events: readonly TraceEvent[]): number {
  const main = events.find(
    (e) => e.ph === 'M' && e.name === 'thread_name' && (e.args as { name?: string })?.name === 'CrRendererMain',
  );
  let longest = 0;
  for (const e of events)
    if (main && e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && /(^|::)RunTask$/.test(e.name))
      longest = Math.max(longest, (e.dur ?? 0) / 1000);
  return longest;
}

async function traced(page: Page, act: () => Promise<void>): Promise<number> {
  const browser = page.context().browser()!;
  await browser.startTracing(page, { categories: ['devtools.timeline', 'toplevel'] });
  try {
    await act();
  } catch (error) {
    await browser.stopTracing();
    throw error;
  }
  const events: TraceEvent[] = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  return longestMainTask(events);
}

const settle = (page: Page) =>
  page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done)))),
  );

const heap = (page: Page) =>
  page.evaluate(() => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0);

interface Figures {
  paste: number;
  key: number;
  parse: number | null;
  heapAfter: number;
}

/** Pastes `text` into the area `selector` finds, types a few keys at its end, then (for the
 *  import box) parses it. */
async function measure(page: Page, selector: string, text: string, parse: boolean): Promise<Figures> {
  const area = page.locator(selector);
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await area.click();
  const handle = (await area.elementHandle()) as ElementHandle<HTMLTextAreaElement>;
  await settle(page);
  const paste = await traced(page, async () => {
    await page.keyboard.press('Control+v');
    await page.evaluate(
      ([element, chars]) =>
        new Promise<void>((shown) => {
          const check = () => (element.value.length >= chars ? shown() : setTimeout(check, 100));
          check();
        }),
      [handle, text.length] as const,
    );
    await settle(page);
  });
  await page.keyboard.press('Control+End');
  await settle(page);
  let key = 0;
  for (let i = 0; i < KEYS; i++)
    key = Math.max(
      key,
      await traced(page, async () => {
        await page.keyboard.type('k');
        await settle(page);
      }),
    );
  for (let i = 0; i < KEYS; i++) await page.keyboard.press('Backspace');
  let parsed: number | null = null;
  if (parse) {
    await settle(page);
    parsed = await traced(page, async () => {
      await page.locator('tesk-import-modal tolva-button[label="Parse"]').click();
      await page.locator('tesk-import-modal .results').waitFor({ timeout: 60_000 });
      await settle(page);
    });
  }
  return { paste, key, parse: parsed, heapAfter: await heap(page) };
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const chrome = await launchBrowser();
const ms = (value: number) => `${Math.round(value)} ms`;
const mib = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(0)} MiB`;
try {
  const long = longRowsText();
  const real = realRowsText(long.length);
  console.log(`attack: ${long.length} characters in 69 rows; real: ${real.length} characters in ordinary rows`);
  for (const [name, text] of [
    ['69 long rows (attack)', long],
    ['ordinary rows (real)', real],
  ] as const) {
    for (const box of ['import box', 'plain text area'] as const) {
      const runs: Figures[] = [];
      for (let run = 0; run < RUNS; run++) {
        const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
        await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: served.origin });
        const page = await context.newPage();
        try {
          await openApp(page, served.origin);
          let selector = 'textarea.bench-plain';
          if (box === 'import box') {
            await page.locator('tesk-toolbar [data-id="save"]').click();
            await dialogButton(page, 'tesk-save-modal', 'Import Written Instructions').click();
            await expectDialogs(page, ['tesk-import-modal']);
            selector = 'tesk-import-modal textarea';
          } else {
            await page.evaluate(() => {
              const area = document.createElement('textarea');
              area.className = 'bench-plain';
              area.style.cssText = 'position:fixed;left:100px;top:100px;width:520px;height:300px;z-index:99999';
              document.body.append(area);
            });
          }
          runs.push(await measure(page, selector, text, box === 'import box'));
        } catch (error) {
          console.log(`${name}, ${box}: failed: ${error instanceof Error ? error.message : String(error)}`);
        } finally {
          await context.close();
        }
      }
      if (runs.length === 0) continue;
      const median = (pick: (f: Figures) => number) => runs.map(pick).sort((a, b) => a - b)[runs.length >> 1]!;
      console.log(
        `${name}, ${box} (median of ${runs.length}): paste longest task ${ms(median((f) => f.paste))}; ` +
          `key longest task ${ms(median((f) => f.key))}` +
          (box === 'import box' ? `; Parse to results longest task ${ms(median((f) => f.parse ?? 0))}` : '') +
          `; JS heap after ${mib(median((f) => f.heapAfter))}`,
      );
    }
  }
} finally {
  await chrome.close();
  await served.stop();
}
