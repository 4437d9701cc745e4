// Later launches the page lets go of, beside a real document of the same byte size: a 48 MiB
// file of random bytes (a .tesk in name only, which the shell hands over unread and the page
// refuses as no document) handed over by three later launches one after the other, and by one
// launch naming it four times; and a document that grows past what one launch may hand over
// while the launch reads it, which the shell leaves out. Each runs against a fresh desktop app
// with the real web client (the document probe's page, which is the application's own bundles
// and reports each document it opened or refused), or with --probe the probe page, which only
// takes each document's bytes and drops them.
// Prints, for each, the peak resident memory summed over all the app's processes, the resident
// memory left once the page has let go (summed, and by process: the shell, the web engine's
// page and network processes), the longest stall of the page's event loop and what the later
// launches answered.
//
// Needs the built program and the document probe's page (scripts/build); without a display it
// runs itself on one of its own:
//   node --import tsx bench/hardening/launch.ts
// Options: --program PATH (another build of the app, for before figures), --webroot PATH
// (another build of the page), --probe (the probe page), --only TEXT (the cases whose name
// holds it).
import { randomBytes } from 'node:crypto';
import { appendFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import {
  appHome,
  growthByRole,
  onOwnDisplay,
  option,
  paddedChartText,
  repoRoot,
  resident,
  started,
  until as waitUntil,
  type Resident,
} from './later-launches.ts';

const MiB = 1024 * 1024;
const root = repoRoot;
const program = resolve(option('--program') ?? join(root, 'build/tesk'));
const probe = process.argv.includes('--probe');
const webroot = probe
  ? join(root, 'app/tests/probe-webroot')
  : resolve(option('--webroot') ?? join(root, 'build/native/app/tests/document-probe-webroot'));
const only = option('--only');

onOwnDisplay();
const timeoutMs = 300_000;

const residentBytes = (pid: number) => resident(pid).total;
const until = (test: () => boolean, what: string) => waitUntil(test, what, timeoutMs);

// The app in a home of its own, the launches one after the other once the page has taken what
// the one before handed over; `during` runs beside each launch.
async function measure(launches: string[][], make: (docs: string) => void, during?: (docs: string) => () => void) {
  const { home, env } = appHome(program, webroot);
  make(join(home, 'docs'));
  const app = started([join(home, 'bin/tesk')], env);
  let peak = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, residentBytes(app.child.pid!))), 20);
  try {
    await until(() => app.output.includes('PROBE-LISTENING'), 'page');
    await new Promise((settle) => setTimeout(settle, 3000));
    const idleByRole = resident(app.child.pid!);
    const idle = idleByRole.total;
    peak = idle;
    const said: string[] = [];
    // Each launch here names one file (however often): the page takes it, or the shell says it
    // left it out, in which case no take comes.
    const leftOut = () => app.output.split('; it is left out').length;
    for (const args of launches) {
      const taken = app.output.split('PROBE-TAKEN').length;
      const left = leftOut();
      const stop = during?.(join(home, 'docs'));
      const later = started([join(home, 'bin/tesk'), ...args], env, home);
      const code = await later.exited;
      stop?.();
      if (code !== 0) {
        said.push(`exit ${code}: ${later.output.trim().split('\n').pop()}`);
        continue;
      }
      await until(() => app.output.split('PROBE-TAKEN').length > taken || leftOut() > left, 'take');
      said.push(leftOut() > left ? 'handed over, left out by the shell' : 'handed over');
    }
    await new Promise((settle) => setTimeout(settle, 5000));
    const after = resident(app.child.pid!);
    const stalls = [...app.output.matchAll(/stall (\d+)/g)].map((match) => Number(match[1]));
    const left = app.output.match(/opened documents: .*/g) ?? [];
    return { idle, idleByRole, peak, after, stall: Math.max(0, ...stalls), said: said.join('; '), left };
  } finally {
    clearInterval(sampler);
    app.child.kill('SIGTERM');
    await app.exited;
    rmSync(home, { recursive: true, force: true });
  }
}

const random = (bytes: number) => (docs: string) =>
  writeFileSync(join(docs, 'file.tesk'), new Uint8Array(randomBytes(bytes)));
const realDocument = (bytes: number) => (docs: string) =>
  writeFileSync(join(docs, 'file.tesk'), paddedChartText(bytes));
// Grows the file by 64 MiB every 20 ms while a launch runs, as a download still being written.
const growing = (docs: string) => {
  const timer = setInterval(() => appendFileSync(join(docs, 'file.tesk'), new Uint8Array(64 * MiB)), 20);
  return () => clearInterval(timer);
};
const cases: Array<[string, string[][], (docs: string) => void, ((docs: string) => () => void)?]> = [
  ['real document of 48 MiB, one launch', [['docs/file.tesk']], realDocument(48 * MiB)],
  [
    '48 MiB of random bytes, three later launches',
    [['docs/file.tesk'], ['docs/file.tesk'], ['docs/file.tesk']],
    random(48 * MiB),
  ],
  [
    '48 MiB of random bytes named four times in one launch',
    [['docs/file.tesk', 'docs/file.tesk', './docs/file.tesk', 'docs/../docs/file.tesk']],
    random(48 * MiB),
  ],
  [
    'real document of 48 MiB, three later launches',
    [['docs/file.tesk'], ['docs/file.tesk'], ['docs/file.tesk']],
    realDocument(48 * MiB),
  ],
  ['400 MiB of random bytes, one launch', [['docs/file.tesk']], random(400 * MiB)],
  // A chart's start, so the shell reads on past its first bytes while the file grows.
  ['a document of 400 MiB growing while its launch reads it', [['docs/file.tesk']], realDocument(400 * MiB), growing],
];

const mib = (bytes: number) => `${Math.round(bytes / MiB)} MiB`;
const growth = (after: Resident, idle: Resident) => growthByRole(after, idle, mib);
console.log(`program: ${program}`);
console.log(`page: ${webroot}`);
for (const [name, launches, make, during] of cases) {
  if (only && !name.includes(only)) continue;
  try {
    const f = await measure(launches, make, during);
    console.log(
      `${name}: peak ${mib(f.peak)} over all processes (idle ${mib(f.idle)}, +${mib(f.peak - f.idle)}); ` +
        `after ${mib(f.after.total)} (+${mib(f.after.total - f.idle)}: ${growth(f.after, f.idleByRole)}); ` +
        `longest page stall ${f.stall} ms; ${f.said}` +
        (f.left.length ? `; ${f.left.join('; ')}` : ''),
    );
  } catch (error) {
    console.log(`${name}: failed: ${error instanceof Error ? error.message : String(error)}`);
  }
}
