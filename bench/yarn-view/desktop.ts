// The yarn view in the desktop app (WebKitGTK, rendering in software on a virtual display): a
// 20 x 20 swatch settled and run to "Settled" by the application's own buttons, with the wall
// time of each beside the one-minute goal, and the view's orbit and resting frames (median,
// p95) beside the 100 ms goal. The page is the application with the main bundle
// bench/yarn-view/desktop-main.ts, served by the built program from a home of its own.
// Run after scripts/build, on a display of its own:
//   build/native/test-tools/own-display node --import tsx bench/yarn-view/desktop.ts
// With TESK_BENCH_SHOT=<file.png> the display is captured at the end (ImageMagick's import).
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktopAppEnv } from '../desktop-env.ts';

const root = fileURLToPath(new URL('../..', import.meta.url));
const home = mkdtempSync(join(tmpdir(), 'tesk-yarn-view-'));
const bin = join(home, 'bin');
mkdirSync(bin, { recursive: true });
mkdirSync(join(home, 'runtime'), { mode: 0o700 });
copyFileSync(join(root, 'build/tesk'), join(bin, 'tesk'));
execFileSync(
  process.execPath,
  [
    join(root, 'scripts/build-web.mjs'),
    '--outdir',
    join(bin, 'webroot'),
    '--entry',
    'tesk/main=bench/yarn-view/desktop-main.ts',
  ],
  { cwd: root, stdio: 'inherit' },
);
const app = spawn(join(bin, 'tesk'), [], {
  env: { ...process.env, ...desktopAppEnv(home, join(home, 'runtime')) },
  stdio: ['ignore', 'pipe', 'pipe'],
});
let output = '';
const done = new Promise<void>((resolve, reject) => {
  const take = (chunk: Buffer) => {
    output += chunk.toString('utf8');
    if (/PROBE-DONE|PROBE-FAILED.*/.test(output)) resolve();
  };
  app.stdout!.on('data', take);
  app.stderr!.on('data', take);
  app.on('exit', () => reject(new Error(`the app ended:\n${output.slice(-3000)}`)));
  setTimeout(() => reject(new Error(`no result in 10 minutes:\n${output.slice(-3000)}`)), 600_000);
});
try {
  await done;
  const failed = /PROBE-FAILED.*/.exec(output);
  if (failed) throw new Error(`${failed[0]}\n${output.slice(-3000)}`);
  const seen = new Map<string, any>();
  for (const match of output.matchAll(/PROBE (\{.*\})$/gm)) {
    const line = JSON.parse(match[1]!) as { name: string; value: unknown };
    seen.set(line.name, line.value);
  }
  const shot = process.env.TESK_BENCH_SHOT;
  if (shot) execFileSync('import', ['-window', 'root', shot]);
  const ran = seen.get('run');
  const frames = seen.get('frames');
  if (!ran || !frames) throw new Error(`the page reported no figures:\n${output.slice(-3000)}`);
  const verdict = (ms: number, goal: number) => (ms < goal ? 'within' : 'over');
  console.log(
    `WebGL2 renderer "${frames.renderer}", engines chosen on "${frames.device}" (${frames.cause}); drawn in software: ${frames.software}; ${frames.size.join(' x ')} px`,
  );
  console.log(`  Settle to the settled yarn: ${(ran.settleMs / 1000).toFixed(1)} s`);
  console.log(
    `  Run to "${ran.status}": ${(ran.runMs / 1000).toFixed(1)} s; both ${(ran.settleMs + ran.runMs) / 1000} s (${verdict(ran.settleMs + ran.runMs, 60_000)} the one-minute goal)`,
  );
  console.log(
    `  orbit frame (${frames.orbitKind}): median ${frames.orbit.median} ms, p95 ${frames.orbit.p95} ms (${verdict(frames.orbit.p95, 100)} the 100 ms goal)`,
  );
  console.log(`  resting frame: median ${frames.rest.median} ms, p95 ${frames.rest.p95} ms`);
} finally {
  app.kill('SIGTERM');
  rmSync(home, { recursive: true, force: true });
}
