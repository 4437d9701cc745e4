// The desktop app for a bench: the built program started from a home of its own, serving the
// real web client with a main bundle of the bench's (built by the project's web build), on the
// display the bench runs under. Answers the page's "PROBE {json}" reports by name once it has
// printed "PROBE-DONE"; the app is stopped and its home removed either way.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktopAppEnv } from './desktop-env.ts';

const root = fileURLToPath(new URL('..', import.meta.url));

export interface DesktopRun {
  reports: Map<string, any>;
  /** Everything the app printed. */
  output: string;
}

/** Builds the real web client into `outdir` with `entry` (a path from the repository's root)
 *  as its main bundle. */
export function buildDesktopPage(entry: string, outdir: string): void {
  execFileSync(
    process.execPath,
    [join(root, 'scripts/build-web.mjs'), '--outdir', outdir, '--entry', `tesk/main=${entry}`],
    { cwd: root, stdio: 'inherit' },
  );
}

/** The "PROBE {json}" reports in the app's output, by name (a later report of a name wins). */
export function probeReports(output: string): Map<string, any> {
  const reports = new Map<string, any>();
  for (const match of output.matchAll(/PROBE (\{.*\})$/gm)) {
    const line = JSON.parse(match[1]!) as { name: string; value: unknown };
    reports.set(line.name, line.value);
  }
  return reports;
}

/** `whileUp` runs once the page is done, while the app is still up (a screenshot, say);
 *  `beforeStart` once the page is built, before the app starts (files the page fetches). */
export async function runDesktopPage(
  entry: string,
  limitMs: number,
  whileUp?: (reports: Map<string, any>) => void,
  beforeStart?: (webroot: string) => void,
): Promise<DesktopRun> {
  const home = mkdtempSync(join(tmpdir(), 'tesk-bench-desktop-'));
  const bin = join(home, 'bin');
  mkdirSync(bin, { recursive: true });
  mkdirSync(join(home, 'runtime'), { mode: 0o700 });
  copyFileSync(join(root, 'build/tesk'), join(bin, 'tesk'));
  buildDesktopPage(entry, join(bin, 'webroot'));
  beforeStart?.(join(bin, 'webroot'));
  const app = spawn(join(bin, 'tesk'), [], {
    env: { ...process.env, ...desktopAppEnv(home, join(home, 'runtime')) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  let timer: ReturnType<typeof setTimeout> | undefined;
  const done = new Promise<void>((resolve, reject) => {
    const take = (chunk: Buffer) => {
      output += chunk.toString('utf8');
      if (/PROBE-DONE|PROBE-FAILED.*/.test(output)) resolve();
    };
    app.stdout!.on('data', take);
    app.stderr!.on('data', take);
    app.on('exit', () => reject(new Error(`the app ended:\n${output.slice(-3000)}`)));
    timer = setTimeout(() => reject(new Error(`no result in ${limitMs / 1000} s:\n${output.slice(-3000)}`)), limitMs);
  });
  try {
    await done;
    const failed = /PROBE-FAILED.*/.exec(output);
    if (failed) throw new Error(`${failed[0]}\n${output.slice(-3000)}`);
    const reports = probeReports(output);
    whileUp?.(reports);
    return { reports, output };
  } finally {
    // The time limit would hold the bench's process up long after the page is done.
    clearTimeout(timer);
    app.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true });
  }
}
