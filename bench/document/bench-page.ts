// The document benches' page: the built web client with bench-main.ts as its entry, served by
// the local server in a fresh headless Chromium, open once its bench hooks are in place.
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';

export interface BenchPage {
  browser: Browser;
  page: Page;
  close(): Promise<void>;
}

export async function openBenchPage(): Promise<BenchPage> {
  const served = await serveBuiltPage('tesk/main=bench/document/bench-main.ts');
  const chrome = await launchBrowser();
  const close = async () => {
    await chrome.close();
    await served.stop();
  };
  try {
    const page = await chrome.browser.newPage();
    await page.goto(`${served.origin}/index.html`);
    await page.waitForFunction(() => (globalThis as any).__bench !== undefined);
    return { browser: chrome.browser, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
