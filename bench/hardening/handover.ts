// Many documents handed to a running desktop app by one later launch, beside real documents of
// the same byte size: sixteen and four 32 MiB files that begin with "PK" and are random bytes
// after it (archives in their first bytes only), the same ending in an archive directory's end
// record (which only the page's archive reader refuses, as damaged), and as many
// real charts of 32 MiB (plain chart files padded with white space) that open one after the
// other. Each runs against a fresh app with the real web client (the document probe's page in
// its handover mode, which reports each document it opened or refused).
// Prints, for each, the peak resident memory summed over all the app's processes, what is left
// 5 s after the last document was judged (summed, and by process: the shell, the web engine's
// page and network processes), the longest stall of the page's event loop, and how many
// documents were opened or refused.
//
// Needs the built program and the document probe's page (scripts/build); without a display it
// runs itself on one of its own:
//   node --import tsx bench/hardening/handover.ts
// Options: --program PATH (another build of the app, for before figures), --webroot PATH
// (another build of the page), --only TEXT (the cases whose name holds it).
import { randomBytes } from 'node:crypto';
import { rmSync, writeFileSync } from 'node:fs';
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
} from './later-launches.ts';

const MiB = 1024 * 1024;
const root = repoRoot;
const program = resolve(option('--program') ?? join(root, 'build/tesk'));
const webroot = resolve(option('--webroot') ?? join(root, 'build/native/app/tests/document-probe-webroot'));
const only = option('--only');

onOwnDisplay();
const timeoutMs = 600_000;

const until = (test: () => boolean, what: string) => waitUntil(test, what, timeoutMs);

const taken = (output: string) => Math.max(0, ...[...output.matchAll(/PROBE-TAKEN (\d+)/g)].map((m) => Number(m[1])));

async function measure(count: number, make: (path: string) => void) {
  const { home, env } = appHome(program, webroot);
  const names = Array.from({ length: count }, (_, i) => `docs/file-${i + 1}.tesk`);
  for (const name of names) make(join(home, name));
  const app = started([join(home, 'bin/tesk')], env);
  let peak = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, resident(app.child.pid!).total)), 20);
  try {
    await until(() => app.output.includes('PROBE-LISTENING'), 'page');
    await new Promise((settle) => setTimeout(settle, 3000));
    const idle = resident(app.child.pid!);
    peak = idle.total;
    const start = Date.now();
    const later = started([join(home, 'bin/tesk'), ...names], env, home);
    const code = await later.exited;
    if (code !== 0) throw new Error(`the later launch exited ${code}: ${later.output.trim()}`);
    await until(() => taken(app.output) >= count, `${count} documents judged`);
    const judged = Date.now() - start;
    await new Promise((settle) => setTimeout(settle, 5000));
    const after = resident(app.child.pid!);
    const stall = Math.max(0, ...[...app.output.matchAll(/stall (\d+)/g)].map((m) => Number(m[1])));
    return { idle, peak, after, stall, judged };
  } finally {
    clearInterval(sampler);
    app.child.kill('SIGTERM');
    await app.exited;
    rmSync(home, { recursive: true, force: true });
  }
}

// "PK" and then random bytes: a ZIP in its first bytes only; with `end`, also in its last 22
// (an empty directory's end record), so that only the page's archive reader can refuse it.
const fakeArchive =
  (bytes: number, end = false) =>
  (path: string) => {
    const data = new Uint8Array(randomBytes(bytes));
    data.set([0x50, 0x4b]);
    if (end) data.set([0x50, 0x4b, 5, 6, ...new Array(18).fill(0)], bytes - 22);
    writeFileSync(path, data);
  };
const realDocument = (bytes: number) => (path: string) => writeFileSync(path, paddedChartText(bytes));

const cases: Array<[string, number, (path: string) => void]> = [
  ['one file of 1 KiB, "PK" then random bytes (baseline)', 1, fakeArchive(1024)],
  ['16 files of 32 MiB, "PK" then random bytes (attack)', 16, fakeArchive(32 * MiB)],
  ['16 files of 32 MiB, "PK", random bytes, an end record (attack)', 16, fakeArchive(32 * MiB, true)],
  ['16 real charts of 32 MiB', 16, realDocument(32 * MiB)],
  ['4 files of 32 MiB, "PK" then random bytes (attack)', 4, fakeArchive(32 * MiB)],
  ['4 files of 32 MiB, "PK", random bytes, an end record (attack)', 4, fakeArchive(32 * MiB, true)],
  ['4 real charts of 32 MiB', 4, realDocument(32 * MiB)],
];

const mib = (bytes: number) => `${Math.round(bytes / MiB)} MiB`;
console.log(`program: ${program}`);
console.log(`page: ${webroot}`);
for (const [name, count, make] of cases) {
  if (only && !name.includes(only)) continue;
  try {
    const f = await measure(count, make);
    const roles = growthByRole(f.after, f.idle, mib);
    console.log(
      `${name}: peak ${mib(f.peak)} over all processes (idle ${mib(f.idle.total)}, +${mib(f.peak - f.idle.total)}); ` +
        `5 s after the last ${mib(f.after.total)} (+${mib(f.after.total - f.idle.total)}: ${roles}); ` +
        `longest page stall ${f.stall} ms; all ${count} judged ${f.judged} ms after the launch`,
    );
  } catch (error) {
    console.log(`${name}: failed: ${error instanceof Error ? error.message : String(error)}`);
  }
}
