// Page-test harness: the real local server (build/tesk-serve) on a folder, and Debian's
// Chromium driven by playwright-core. Never a downloaded browser.
import { spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';

export const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
export const builtWebroot = join(repoRoot, 'build', 'webroot');

export interface ServedFolder {
  origin: string; // http://localhost:<port>
  stop(): Promise<void>;
}

// Starts build/tesk-serve on a folder and resolves once it prints its address.
export function serveFolder(folder: string = builtWebroot): Promise<ServedFolder> {
  const child: ChildProcess = spawn(join(repoRoot, 'build', 'tesk-serve'), [folder], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let output = '';
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const match = /at (http:\/\/localhost:\d+)\//.exec(output);
      if (match) {
        child.stdout?.off('data', onData);
        resolve({
          origin: match[1]!,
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

export interface LaunchedBrowser {
  browser: Browser;
  close(): Promise<void>;
}

// Headless Chromium with WebGPU (SwiftShader), closed network noise off. playwright gives
// every launch a fresh temporary profile of its own.
export async function launchBrowser(): Promise<LaunchedBrowser> {
  const browser = await chromium.launch({
    executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu-sandbox',
      '--enable-unsafe-webgpu',
      '--enable-features=Vulkan',
      '--use-angle=swiftshader',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  return {
    browser,
    close: () => browser.close(),
  };
}

// Collects a page's console lines and uncaught errors, for assertions and for failures.
export function recordConsole(page: Page): string[] {
  const lines: string[] = [];
  page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
  return lines;
}
