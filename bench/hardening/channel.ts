// The command channel's attacks beside real calls of the same size, each against a fresh desktop
// app serving this folder's channel.html: large storage_get answers beside storage_put of the
// same value, and JSON calls of empty arrays or zeros (posted to the channel as any script of the
// page could) beside the page's largest real JSON call, a simulation's create of that size.
// Prints, for each, the peak resident memory of the shell and of all the app's processes over
// the idle app, what the shell keeps a few seconds after, the longest stall of the page's event
// loop and what the call was answered.
//
// Needs a display and the built program:
//   build/native/test-tools/own-display "$(command -v node)" --import tsx bench/hardening/channel.ts
// Options: --program PATH (another build of the app, e.g. an older one for before figures),
// --only NAME (run the cases whose name holds NAME).
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { desktopAppEnv } from '../desktop-env.ts';
import { treeResidentBytes } from './process-tree.ts';

const MiB = 1024 * 1024;
const { values: options } = parseArgs({ options: { program: { type: 'string' }, only: { type: 'string' } } });
const program = resolve(options.program ?? fileURLToPath(new URL('../../build/tesk', import.meta.url)));
const here = (name: string) => fileURLToPath(new URL(name, import.meta.url));
const only = options.only;
const limitMs = 300_000;

interface Outcome {
  hostPeak: number;
  allPeak: number;
  hostAfter: number;
  line: string;
}

// Starts the app on the case, samples its processes every 20 ms from the page's ready line to a
// few seconds after its result, and stops it.
async function measure(config: { case: string; bytes: number }): Promise<Outcome> {
  const home = mkdtempSync(join(tmpdir(), 'tesk-channel-bench-'));
  const bin = join(home, 'bin');
  mkdirSync(join(bin, 'webroot'), { recursive: true });
  mkdirSync(join(home, 'runtime'), { mode: 0o700 });
  copyFileSync(program, join(bin, 'tesk'));
  copyFileSync(here('channel.html'), join(bin, 'webroot/index.html'));
  writeFileSync(join(bin, 'webroot/bench-config.json'), JSON.stringify(config));
  const app = spawn(join(bin, 'tesk'), [], {
    env: { ...process.env, ...desktopAppEnv(home, join(home, 'runtime')) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  app.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
  app.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise((done) => app.on('exit', done));
  const until = async (pattern: RegExp) => {
    for (const ends = Date.now() + limitMs; !pattern.test(output); await new Promise((w) => setTimeout(w, 20)))
      if (Date.now() > ends) throw new Error(`no ${pattern}: ${output.slice(-1500)}`);
    return pattern.exec(output)![1] ?? '';
  };
  const shell = () => treeResidentBytes(app.pid!).byName.get('tesk') ?? 0;
  try {
    await until(/BENCH-READY/);
    await new Promise((settle) => setTimeout(settle, 1000));
    const idleHost = shell();
    const idleAll = treeResidentBytes(app.pid!).total;
    let hostPeak = idleHost;
    let allPeak = idleAll;
    const sampler = setInterval(() => {
      const now = treeResidentBytes(app.pid!);
      hostPeak = Math.max(hostPeak, now.byName.get('tesk') ?? 0);
      allPeak = Math.max(allPeak, now.total);
    }, 20);
    const ended = exited.then((code) => `the app ended (${String(code)})`);
    const line = await Promise.race([until(/BENCH-RESULT (.*)/), ended]);
    await new Promise((settle) => setTimeout(settle, 3000));
    clearInterval(sampler);
    return { hostPeak: hostPeak - idleHost, allPeak: allPeak - idleAll, hostAfter: shell() - idleHost, line };
  } finally {
    app.kill('SIGTERM');
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
}

const cases: Array<{ name: string; case: string; bytes: number }> = [
  { name: 'real: storage_put of 128 MiB', case: 'put', bytes: 128 * MiB },
  { name: 'storage_get of 128 MiB', case: 'get', bytes: 128 * MiB },
  { name: 'real: storage_put of 512 MiB', case: 'put', bytes: 512 * MiB },
  { name: 'storage_get of 512 MiB', case: 'get', bytes: 512 * MiB },
  { name: 'real: create of 24 MB (base64 positions)', case: 'real', bytes: 24_000_000 },
  { name: 'attack: 24 MB of 8 M empty arrays in an unused argument', case: 'arrays', bytes: 24_000_000 },
  { name: 'real: create of 43 MB (the largest the page sends)', case: 'real', bytes: 43_000_000 },
  { name: 'attack: 128 MiB of zeros', case: 'zeros', bytes: 128 * MiB },
  { name: 'attack: 128 MiB of empty arrays', case: 'arrays', bytes: 128 * MiB },
  { name: 'attack: 256 MiB of zeros', case: 'zeros', bytes: 256 * MiB },
];

const mib = (bytes: number) => `${(bytes / MiB).toFixed(0)} MiB`;
console.log(`program: ${program}`);
for (const entry of cases) {
  if (only && !entry.name.includes(only)) continue;
  try {
    const figures = await measure({ case: entry.case, bytes: entry.bytes });
    let said = figures.line;
    try {
      const result = JSON.parse(figures.line);
      const outcome = 'error' in result.outcome ? `refused: ${result.outcome.error}` : String(result.outcome.value);
      said = `${outcome} in ${result.ms} ms; longest page stall ${result.stall} ms; answers after: ${result.answers ? 'yes' : 'no'}`;
    } catch {
      // The app ended: the line says so.
    }
    console.log(
      `${entry.name}: shell +${mib(figures.hostPeak)} at its peak, +${mib(figures.hostAfter)} kept after; ` +
        `all processes +${mib(figures.allPeak)}; ${said}`,
    );
  } catch (error) {
    console.log(`${entry.name}: failed: ${error instanceof Error ? error.message : String(error)}`);
  }
}
