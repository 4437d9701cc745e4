// Runs the TypeScript tests under Node's built-in test runner (through tsx).
//   node scripts/run-node-tests.mjs unit|e2e [FILE]...
//   unit: every *.test.ts outside web/e2e
//   e2e:  every *.test.ts under web/e2e (page tests in headless Chromium)
// Files run side by side, each in its own process (for page tests: with its own servers and
// browser); a file's output is printed whole once it ends, so files never interleave. At the
// end come the ten slowest files and cases, or, when TESK_TIMINGS names a folder, they go to
// <folder>/<kind>.txt for scripts/test to print with the other suites.
//
// The longest files start first, so the run does not end on one long file while the other
// workers idle: a file's expected time is its time in the previous run on this machine
// (build/test-times/<kind>.json, written at the end of each run), else its time in the
// checked-in list web/e2e/file-times.json (page tests), and a file neither knows starts first.
// To refresh the checked-in list after a full run, copy build/test-times/e2e.json over it.
//
// Environment: TESK_TEST_JOBS sets how many files run at once (by default from the cores and
// the free memory); TESK_TEST_FILE_MINUTES bounds each file's run (default 20).
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, freemem, tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const [kind = 'unit', ...chosen] = process.argv.slice(2);
if (kind !== 'unit' && kind !== 'e2e') {
  console.error(`run-node-tests: the kind is unit or e2e, not ${kind}`);
  process.exit(2);
}
const searched = ['web', 'packages', 'scripts', 'bench'];
const skipped = new Set(['node_modules', 'build', '.git']);

function* testFiles(dir) {
  let entries;
  try {
    entries = readdirSync(dir, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries) {
    if (skipped.has(entry.name)) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* testFiles(path);
    else if (entry.name.endsWith('.test.ts')) yield path;
  }
}

const isE2e = (p) => p.startsWith('web/e2e/');
const files =
  chosen.length > 0
    ? chosen.map((p) => relative(root, resolve(p)))
    : searched
        .flatMap((d) => [...testFiles(join(root, d))])
        .map((p) => relative(root, p))
        .filter((p) => (kind === 'e2e' ? isE2e(p) : !isE2e(p)))
        .sort();
if (files.length === 0) {
  console.log(`no ${kind} tests`);
  process.exit(0);
}

// A page test file drives a browser (a few processes, up to about a GiB with the software GPU);
// a unit test file is one Node process.
const GIB = 1024 ** 3;
const memoryPerFile = kind === 'e2e' ? 1.5 * GIB : 0.5 * GIB;
const jobs = Math.max(
  1,
  Number(process.env.TESK_TEST_JOBS) ||
    Math.min(availableParallelism(), Math.floor(freemem() / memoryPerFile), files.length),
);
const fileLimitMs = (Number(process.env.TESK_TEST_FILE_MINUTES) || 20) * 60_000;

const work = mkdtempSync(join(tmpdir(), `tesk-${kind}-tests-`));
const env = { ...process.env };
// Page tests build each page they serve once per run, into this folder, and composite their
// pages in software unless a file asks for the GPU (see web/e2e/harness.ts).
if (kind === 'e2e') {
  env.TESK_PAGE_CACHE = join(work, 'pages');
  env.TESK_PAGE_COMPOSITING ??= 'software';
}

const running = new Set();
const stopAll = (signal) => {
  for (const child of running) killGroup(child);
  rmSync(work, { recursive: true, force: true });
  process.exit(signal === 'SIGINT' ? 130 : 143);
};
process.on('SIGINT', stopAll);
process.on('SIGTERM', stopAll);

function killGroup(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

// Runs one file in a process group of its own (its browsers and servers go with it when it is
// stopped) and resolves with its result once the whole group has ended.
function runFile(file, index) {
  const timingsFile = join(work, `${index}.jsonl`);
  const args = [
    '--import',
    'tsx',
    '--test-reporter=spec',
    '--test-reporter-destination=stdout',
    `--test-reporter=${join(root, 'scripts', 'node-test-timings.mjs')}`,
    `--test-reporter-destination=${timingsFile}`,
    file,
  ];
  const started = performance.now();
  return new Promise((done) => {
    const child = spawn(process.execPath, args, { cwd: root, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    running.add(child);
    const output = [];
    child.stdout.on('data', (chunk) => output.push(chunk));
    child.stderr.on('data', (chunk) => output.push(chunk));
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      killGroup(child);
    }, fileLimitMs);
    // Whatever the file left running goes with it, so nothing holds its output open.
    child.once('exit', () => killGroup(child));
    child.once('close', (code, signal) => {
      clearTimeout(timer);
      running.delete(child);
      let cases = [];
      try {
        cases = readFileSync(timingsFile, 'utf8')
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line));
      } catch {
        // the file never got to its tests: its output says why
      }
      let text = Buffer.concat(output).toString();
      if (timedOut) text += `\nrun-node-tests: ${file} stopped after ${fileLimitMs / 60_000} minutes\n`;
      else if (signal) text += `\nrun-node-tests: ${file} ended by ${signal}\n`;
      const ok = code === 0 && !timedOut && cases.every((c) => c.ok);
      done({ file, ok, ms: performance.now() - started, cases, text });
    });
  });
}

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

function summaryLine(result) {
  const passed = result.cases.filter((c) => c.ok && !c.skipped).length;
  const skippedCount = result.cases.filter((c) => c.skipped).length;
  const failed = result.cases.filter((c) => !c.ok).length;
  const counts = [`${passed} passed`, skippedCount && `${skippedCount} skipped`, failed && `${failed} failed`];
  return `${result.ok ? '✔' : '✖'} ${result.file} (${counts.filter(Boolean).join(', ')}; ${seconds(result.ms)})`;
}

// Seconds per file, from a JSON object { "<file>": seconds }; a missing or unreadable list
// counts as empty.
function readTimes(path) {
  try {
    return JSON.parse(readFileSync(path, 'utf8'));
  } catch {
    return {};
  }
}
const lastRunTimes = join(root, 'build', 'test-times', `${kind}.json`);
const expected = {
  ...(kind === 'e2e' ? readTimes(join(root, 'web', 'e2e', 'file-times.json')) : {}),
  ...readTimes(lastRunTimes),
};
const expectedSeconds = (file) => expected[file] ?? Number.POSITIVE_INFINITY;

console.log(`${kind} tests: ${files.length} files, ${jobs} at a time`);
const started = performance.now();
const queue = files
  .map((file, index) => ({ file, index }))
  .sort((a, b) => expectedSeconds(b.file) - expectedSeconds(a.file) || a.index - b.index);
const results = [];
await Promise.all(
  Array.from({ length: jobs }, async () => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      const result = await runFile(next.file, next.index);
      results.push(result);
      // Passing files in one line; a failing file's whole output, as its own block.
      if (result.ok) console.log(summaryLine(result));
      else console.log(`\n${'─'.repeat(20)} ${result.file}\n${result.text.trimEnd()}\n${summaryLine(result)}\n`);
    }
  }),
);
rmSync(work, { recursive: true, force: true });

// This run's times join the last run's list (files this run did not run keep theirs).
const times = { ...readTimes(lastRunTimes) };
for (const result of results) times[result.file] = Math.round(result.ms / 100) / 10;
mkdirSync(dirname(lastRunTimes), { recursive: true });
writeFileSync(lastRunTimes, `${JSON.stringify(Object.fromEntries(Object.entries(times).sort()), null, 2)}\n`);

const failed = results.filter((r) => !r.ok);
const allCases = results.flatMap((r) => r.cases.map((c) => ({ ...c, file: r.file })));
const slowest = (list, n = 10) => [...list].sort((a, b) => b.ms - a.ms).slice(0, n);
const report = [
  `Slowest ${kind} test files (of ${results.length}, ${jobs} at a time, ${seconds(performance.now() - started)} in all):`,
  ...slowest(results).map((r) => `  ${seconds(r.ms).padStart(8)}  ${r.file}`),
  `Slowest ${kind} test cases (of ${allCases.length}):`,
  ...slowest(allCases).map((c) => `  ${seconds(c.ms).padStart(8)}  ${c.file}: ${c.name}`),
].join('\n');
if (process.env.TESK_TIMINGS) {
  mkdirSync(process.env.TESK_TIMINGS, { recursive: true });
  writeFileSync(join(process.env.TESK_TIMINGS, `${kind}.txt`), `${report}\n`);
} else {
  console.log(`\n${report}`);
}

if (failed.length > 0) {
  console.log(`\n${failed.length} of ${results.length} ${kind} test files failed:`);
  for (const r of failed) console.log(`  ${r.file}`);
  process.exit(1);
}
console.log(`${kind} tests: all ${results.length} files passed`);
