// Cold start figures. In headless Chromium: the built page served by the local server, each
// run in a fresh browser (empty profile, empty cache), from navigation to the first frame the
// chart canvas draws with the chart, with the requests and bytes fetched by then and at the
// end of start-up; beside it a blank page served the same way (its first contentful paint).
// The desktop app under its own Xvfb: launch to the page's "startup complete" line, each run
// on a fresh profile.
// --profile adds a CPU profile of one more page start, up to the first chart pixels: the
// functions and the scripts that took the most time on the page thread; and a trace of another
// one: the page thread's time by kind of work (script, compile, style, layout, paint, ...),
// which the CPU profile lumps together as "(program)".
// With --profile the desktop part also prints, for one launch, when each line of the app's
// output arrived (the page's console comes through it), up to the start-up line, and when each
// of the web engine's processes started and ended (a page answered with a cross-origin opener
// policy leaves the view's first web process for a fresh one).
// Run (after scripts/build): node --import tsx bench/startup/startup.ts [--runs N] [--no-desktop] [--no-chromium] [--profile]
//   [--webroot DIR] (another built page, e.g. an earlier build to compare with)
//   [--app FILE] (another built app, with its webroot beside it)
//   [--profile-out FILE] (with --profile: the page's CPU profile, for a profile viewer)
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';
import { builtWebroot, CHROMIUM_SWITCHES, repoRoot, serveFolder } from '../../web/e2e/harness.ts';
import { START_MARKS, TRANSFER_BEFORE } from './start-marks.ts';
import { desktopAppEnv } from '../desktop-env.ts';
import type { TraceEvent as AnyTraceEvent } from '../trace-event.ts';

const { values: args } = parseArgs({
  options: {
    runs: { type: 'string', default: '7' },
    'no-desktop': { type: 'boolean', default: false },
    'no-chromium': { type: 'boolean', default: false },
    profile: { type: 'boolean', default: false },
    'profile-out': { type: 'string' },
    webroot: { type: 'string', default: builtWebroot },
    app: { type: 'string', default: join(repoRoot, 'build', 'tesk') },
  },
});
const RUNS = Math.max(1, Number(args.runs));
const PAGE_GOAL_MS = 1000;
const DESKTOP_GOAL_MS = 1500;
const STARTUP_LINE = 'Tesk application startup complete';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (v: number) => `${v.toFixed(0)} ms`;
const kb = (v: number) => `${(v / 1024).toFixed(0)} KiB`;

interface Transfer {
  requests: number;
  bytes: number;
}

interface PageRun {
  chart: number;
  /** Animation frames the page ran up to the one that drew the chart. */
  chartFrames: number;
  /** The page thread's running time (CPU) from its start to just after the first chart pixels:
   *  the figure a loaded machine changes least. */
  chartCpu: number;
  splashGone: number;
  atChart: Transfer;
  atEnd: Transfer;
}

async function freshBrowser() {
  return chromium.launch({
    executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_SWITCHES],
  });
}

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
  children?: number[];
}
interface CpuProfile {
  nodes: ProfileNode[];
  startTime: number;
  samples: number[];
  timeDeltas: number[];
}

/** The page thread's time by function and by script, largest first, for the samples taken up
 *  to `untilUs` (the profile's clock, microseconds): the profile is stopped a little after the
 *  first chart pixels, and what the page runs then (the graphics probe) is no part of them. */
function printProfile(profile: CpuProfile, untilUs: number): void {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parents = new Map<number, number>();
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
  const byFunction = new Map<string, number>();
  const byScript = new Map<string, number>();
  const inclusive = new Map<string, number>();
  const nameOf = (frame: ProfileNode['callFrame']) => {
    const script = frame.url.replace(/^.*?\/\/[^/]+/, '') || `(${frame.functionName || 'native'})`;
    return { script, name: `${frame.functionName || '(anonymous)'} ${script}:${frame.lineNumber + 1}` };
  };
  let at = profile.startTime;
  profile.samples.forEach((id, i) => {
    at += profile.timeDeltas[i] ?? 0;
    if (at > untilUs) return;
    const delta = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const { script, name } = nameOf(byId.get(id)!.callFrame);
    byFunction.set(name, (byFunction.get(name) ?? 0) + delta);
    byScript.set(script, (byScript.get(script) ?? 0) + delta);
    // Each function on the sample's stack once (a recursive one is not counted twice).
    const onStack = new Set<string>();
    for (let node: number | undefined = id; node !== undefined; node = parents.get(node)) {
      const frame = byId.get(node)!.callFrame;
      if (frame.url) onStack.add(nameOf(frame).name);
    }
    for (const entry of onStack) inclusive.set(entry, (inclusive.get(entry) ?? 0) + delta);
  });
  const top = (map: Map<string, number>, n: number) =>
    [...map]
      .sort((a, b) => b[1] - a[1])
      .slice(0, n)
      .map(([k, v]) => `    ${ms(v).padStart(8)}  ${k}`);
  console.log('  page thread by script (self time, up to the first chart pixels):');
  console.log(top(byScript, 12).join('\n'));
  console.log('  by function:');
  console.log(top(byFunction, 20).join('\n'));
  // Module evaluation is a script's top level ("(anonymous)" at line 1 of a bundle): the
  // functions it calls show here with what they call.
  console.log('  by function with its callees (page scripts only):');
  console.log(top(inclusive, 40).join('\n'));
}

type TraceEvent = AnyTraceEvent<{ name?: string; data?: { url?: string; documentLoaderURL?: string } }>;

/**
 * The page thread's self time by trace event name, from navigation to `untilMs` (page time):
 * nested events are taken off their parent, so the figures add up to the thread's busy time.
 */
function printTrace(events: TraceEvent[], untilMs: number): void {
  // A fresh browser runs its own pages (a top bar's) in other renderers, and may start the
  // page in one renderer and commit it in another: the page thread is the one whose
  // navigation loads the start page.
  const navigation = events.find(
    (e) => e.name === 'navigationStart' && /\/index\.html$/.test(e.args?.data?.documentLoaderURL ?? ''),
  );
  if (!navigation) {
    console.log('  (no navigation to the start page in the trace)');
    return;
  }
  const complete = events
    .filter((e) => e.pid === navigation.pid && e.tid === navigation.tid && e.ph === 'X' && e.dur !== undefined)
    .sort((a, b) => a.ts - b.ts || b.dur! - a.dur!);
  const start = navigation.ts;
  const end = start + untilMs * 1000;
  // Wall time and running time: on a loaded machine the thread waits for a core inside its
  // tasks, which only the wall time counts.
  const self = new Map<string, { wall: number; cpu: number }>();
  const add = (name: string, wall: number, cpu: number) => {
    const entry = self.get(name) ?? { wall: 0, cpu: 0 };
    entry.wall += wall;
    entry.cpu += cpu;
    self.set(name, entry);
  };
  const stack: { end: number; name: string }[] = [];
  let busy = 0;
  let running = 0;
  for (const event of complete) {
    if (event.ts < start || event.ts > end) continue;
    while (stack.length > 0 && stack[stack.length - 1]!.end <= event.ts) stack.pop();
    const eventEnd = event.ts + event.dur!;
    const cpu = event.tdur ?? 0;
    const parent = stack[stack.length - 1];
    if (parent) add(parent.name, -event.dur!, -cpu);
    else {
      busy += event.dur!;
      running += cpu;
    }
    const url = event.args?.data?.url;
    const name =
      event.name === 'EvaluateScript' && url ? `EvaluateScript ${url.replace(/^.*?\/\/[^/]+/, '')}` : event.name;
    add(name, event.dur!, cpu);
    stack.push({ end: eventEnd, name });
  }
  console.log(
    `  page thread by kind of work (trace, self time up to the first chart pixels; busy ${ms(busy / 1000)}, running ${ms(running / 1000)}, idle ${ms(untilMs - busy / 1000)}):`,
  );
  console.log('        wall   running');
  const rows = [...self].sort((a, b) => b[1].cpu - a[1].cpu).slice(0, 20);
  console.log(
    rows.map(([k, v]) => `    ${ms(v.wall / 1000).padStart(8)}  ${ms(v.cpu / 1000).padStart(8)}  ${k}`).join('\n'),
  );
}

interface Timeline {
  milestones: [string, number][];
  activations: [string, number, number][];
  scripts: [string, number, number][];
}

/** The page's own marks up to `until`: milestones, each plug-in activation (start, duration)
 *  and the start's scripts (fetch start, response end). */
const START_TIMELINE = (until: number): Timeline => {
  const navigation = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
  const milestones: [string, number][] = [
    ['document parsed', navigation.domInteractive],
    ...performance
      .getEntriesByType('mark')
      .filter((m) => m.startTime <= until)
      .map((m): [string, number] => [m.name, m.startTime]),
    ['first chart pixels', until],
  ];
  const activations = performance
    .getEntriesByType('measure')
    .filter((m) => m.name.startsWith('activate ') && m.startTime <= until)
    .map((m): [string, number, number] => [m.name.slice('activate '.length), m.startTime, m.duration]);
  const scripts = (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
    .filter((r) => r.responseEnd <= until)
    .map((r): [string, number, number] => [new URL(r.name).pathname, r.fetchStart, r.responseEnd]);
  return { milestones, activations, scripts };
};

function printTimeline({ milestones, activations, scripts }: Timeline): void {
  console.log('  milestones (page time):');
  const lastFetch = scripts.reduce((end, [, , done]) => Math.max(end, done), 0);
  milestones.push(['last fetch before the chart done', lastFetch]);
  milestones.sort((a, b) => a[1] - b[1]);
  console.log(milestones.map(([name, at]) => `    ${ms(at).padStart(8)}  ${name}`).join('\n'));
  const total = activations.reduce((sum, [, , d]) => sum + d, 0);
  console.log(`  plug-in activations before the chart: ${activations.length}, ${ms(total)} in all; the longest:`);
  const longest = [...activations].sort((a, b) => b[2] - a[2]).slice(0, 15);
  console.log(longest.map(([name, at, d]) => `    ${ms(d).padStart(8)}  ${name} (at ${ms(at)})`).join('\n'));
}

async function tracedRun(origin: string): Promise<void> {
  const browser = await freshBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(START_MARKS);
    await browser.startTracing(page, {
      categories: [
        'devtools.timeline',
        'disabled-by-default-devtools.timeline',
        'v8',
        'blink',
        'loading',
        'blink.user_timing',
      ],
    });
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(
      () => (globalThis as unknown as { __startup: Record<string, number> }).__startup.chart !== undefined,
      undefined,
      { timeout: 120_000 },
    );
    const chart = await page.evaluate(
      () => (globalThis as unknown as { __startup: Record<string, number> }).__startup.chart!,
    );
    const trace = JSON.parse((await browser.stopTracing()).toString()) as { traceEvents: TraceEvent[] };
    printTrace(trace.traceEvents, chart);
  } finally {
    await browser.close();
  }
}

/** The page's first contentful paint, once the browser has reported it. */
const FIRST_CONTENTFUL_PAINT = () =>
  new Promise<number>((resolve) => {
    new PerformanceObserver((list) => {
      const entry = list.getEntriesByName('first-contentful-paint')[0];
      if (entry) resolve(entry.startTime);
    }).observe({ type: 'paint', buffered: true });
  });

async function pageRun(origin: string, profile = false): Promise<PageRun> {
  const browser = await freshBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(START_MARKS);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    if (profile) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(
      () => (globalThis as unknown as { __startup: Record<string, number> }).__startup.chart !== undefined,
      undefined,
      { timeout: 120_000, polling: 5 },
    );
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (name: string) => metrics.find((m) => m.name === name)?.value ?? NaN;
    const chartCpu = metric('ThreadTime') * 1000;
    const cpuProfile = profile ? ((await cdp.send('Profiler.stop')).profile as CpuProfile) : null;
    await page.waitForFunction(
      () => (globalThis as unknown as { __startup: Record<string, number> }).__startup.splashGone !== undefined,
      undefined,
      { timeout: 120_000 },
    );
    const marks = await page.evaluate(() => (globalThis as unknown as { __startup: Record<string, number> }).__startup);
    if (profile) {
      if (args['profile-out']) writeFileSync(args['profile-out'], JSON.stringify(cpuProfile));
      // The profile's clock is the metrics' monotonic one, in microseconds.
      printProfile(cpuProfile!, (metric('NavigationStart') * 1000 + marks.chart!) * 1000);
      printTimeline(await page.evaluate(START_TIMELINE, marks.chart!));
    }
    const atChart = await page.evaluate(TRANSFER_BEFORE, marks.chart!);
    const atEnd = await page.evaluate(TRANSFER_BEFORE, Infinity);
    return {
      chart: marks.chart!,
      chartFrames: marks.chartFrames!,
      chartCpu,
      splashGone: marks.splashGone!,
      atChart,
      atEnd,
    };
  } finally {
    await browser.close();
  }
}

async function blankRun(origin: string): Promise<number> {
  const browser = await freshBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`${origin}/index.html`);
    return await page.evaluate(FIRST_CONTENTFUL_PAINT);
  } finally {
    await browser.close();
  }
}

async function chromiumFigures(): Promise<void> {
  const app = await serveFolder(args.webroot);
  const blankFolder = mkdtempSync(join(tmpdir(), 'startup-blank-'));
  writeFileSync(join(blankFolder, 'index.html'), '<!doctype html><title>blank</title><p>blank</p>\n');
  const blank = await serveFolder(blankFolder);
  try {
    await pageRun(app.origin); // untimed: the machine's file cache, not the page's
    const runs: PageRun[] = [];
    const blanks: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      runs.push(await pageRun(app.origin));
      blanks.push(await blankRun(blank.origin));
    }
    const chart = median(runs.map((r) => r.chart));
    const blankPaint = median(blanks);
    const at = runs[0]!;
    console.log(`chromium, ${RUNS} fresh browsers each (medians, page time from navigation):`);
    console.log(
      `  first chart pixels   ${ms(chart).padStart(8)}  goal under ${PAGE_GOAL_MS} ms ${chart < PAGE_GOAL_MS ? '[met]' : '[MISSED]'}  (runs ${runs.map((r) => r.chart.toFixed(0)).join(' ')})`,
    );
    console.log(
      `  page thread running  ${ms(median(runs.map((r) => r.chartCpu))).padStart(8)}  (CPU time by the first chart pixels; runs ${runs.map((r) => r.chartCpu.toFixed(0)).join(' ')})`,
    );
    // The splash and the chart now come in one frame, and the paint entry is stamped when that
    // frame is presented, after the chart's draw: the page's own start is measured against the
    // blank page instead.
    console.log(
      `  chart after the blank page's paint ${ms(chart - blankPaint)} (medians' difference: the page's own start, without the browser's)`,
    );
    console.log(
      `  animation frames the page ran up to the first chart pixels: ${median(runs.map((r) => r.chartFrames))} (runs ${runs.map((r) => r.chartFrames).join(' ')})`,
    );
    console.log(`  splash gone          ${ms(median(runs.map((r) => r.splashGone))).padStart(8)}`);
    console.log(`  blank page paint     ${ms(blankPaint).padStart(8)}  (first contentful paint, same server)`);
    console.log(`  fetched by the first chart pixels: ${at.atChart.requests} requests, ${kb(at.atChart.bytes)}`);
    console.log(`  fetched by the end of start-up:    ${at.atEnd.requests} requests, ${kb(at.atEnd.bytes)}`);
    if (args.profile) {
      await pageRun(app.origin, true);
      await tracedRun(app.origin);
    }
  } finally {
    await app.stop();
    await blank.stop();
    rmSync(blankFolder, { recursive: true, force: true });
  }
}

/** Starts Xvfb on a free display; resolves with the display name once it is ready. */
function startXvfb(): Promise<{ display: string; child: ChildProcess }> {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    child.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, child });
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

interface DesktopRun {
  interactive: number;
  /** Each output line with the milliseconds from the launch to its arrival. */
  lines: [number, string][];
}

/** The running children of `parent`, by process id, with the name of their program. */
function childProcesses(parent: number): Map<number, string> {
  const children = new Map<number, string>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read past its last ')'.
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      const close = stat.lastIndexOf(')');
      if (Number(stat.slice(close + 2).split(' ')[1]) !== parent) continue;
      children.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
    } catch {
      // the process ended while the folder was read
    }
  }
  return children;
}

/** Notes, as output lines, when each child of `parent` starts and ends, until the returned stop
 *  is called: polled, as the kernel keeps no list of a process's children here. */
function watchChildren(parent: number, since: number, lines: [number, string][]): () => void {
  let known = new Map<number, string>();
  const look = () => {
    const at = performance.now() - since;
    const now = childProcesses(parent);
    for (const [pid, name] of now) if (!known.has(pid)) lines.push([at, `[process ${pid} ${name} started]`]);
    for (const [pid, name] of known) if (!now.has(pid)) lines.push([at, `[process ${pid} ${name} ended]`]);
    known = now;
  };
  const timer = setInterval(look, 20);
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    clearInterval(timer);
    look();
  };
}

/** Milliseconds from spawning the app to its page's start-up line, on a fresh profile. */
async function desktopRun(display: string): Promise<DesktopRun> {
  const home = mkdtempSync(join(tmpdir(), 'startup-desktop-'));
  const runtime = join(home, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  mkdirSync(join(home, 'data', 'com.morvale.tesk'), { recursive: true });
  writeFileSync(join(home, 'data', 'com.morvale.tesk', 'settings.json'), '{"morvale-locale": "en"}');
  const env = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    DISPLAY: display,
    ...desktopAppEnv(home, runtime),
  };
  const started = performance.now();
  const app = spawn(args.app ?? join(repoRoot, 'build', 'tesk'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines: [number, string][] = [];
  // Only when profiling: the polling takes a little of the cores the launch is timed on.
  const stopWatching = args.profile ? watchChildren(app.pid!, started, lines) : () => {};
  try {
    return await new Promise<DesktopRun>((resolve, reject) => {
      let output = '';
      const timer = setTimeout(() => reject(new Error(`no start-up line within 120 s:\n${output}`)), 120_000);
      const read = (chunk: Buffer) => {
        const at = performance.now() - started;
        output += chunk.toString();
        for (const line of chunk.toString().split('\n')) if (line.trim() !== '') lines.push([at, line]);
        if (output.includes(STARTUP_LINE)) {
          clearTimeout(timer);
          stopWatching();
          resolve({ interactive: at, lines });
        }
      };
      app.stdout!.on('data', read);
      app.stderr!.on('data', read);
      app.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`the app ended with ${code} before start-up:\n${output}`));
      });
    });
  } finally {
    stopWatching();
    app.removeAllListeners('exit');
    const exited = new Promise((resolve) => app.once('exit', resolve));
    app.kill('SIGTERM');
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
}

async function desktopFigures(): Promise<void> {
  const { display, child } = await startXvfb();
  try {
    await desktopRun(display); // untimed: the machine's file cache
    const launches: DesktopRun[] = [];
    for (let i = 0; i < RUNS; i++) launches.push(await desktopRun(display));
    const runs = launches.map((run) => run.interactive);
    const interactive = median(runs);
    console.log(`desktop app under Xvfb, ${RUNS} launches on fresh profiles (median):`);
    console.log(
      `  launch to page interactive ${ms(interactive).padStart(8)}  goal under ${DESKTOP_GOAL_MS} ms ${interactive < DESKTOP_GOAL_MS ? '[met]' : '[MISSED]'}  (runs ${runs.map((r) => r.toFixed(0)).join(' ')})`,
    );
    if (args.profile) {
      const middle = launches.find((run) => run.interactive === interactive)!;
      console.log('  the median launch, by the arrival of its output lines and its processes (ms from the launch):');
      middle.lines.sort((a, b) => a[0] - b[0]);
      console.log(middle.lines.map(([at, line]) => `    ${ms(at).padStart(8)}  ${line.slice(0, 110)}`).join('\n'));
    }
  } finally {
    child.kill('SIGTERM');
  }
}

if (!args['no-chromium']) await chromiumFigures();
if (!args['no-desktop']) await desktopFigures();
