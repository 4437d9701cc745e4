// A Chromium trace of one 1 MiB archive write, one 1 MiB save (collect and write) and one
// full-chart autosave, the page thread and
// the workers side by side: for each thread, its busy and idle time inside the write, its own
// time by trace event (tasks, message handling, structured clone, compile, collection) and by
// script function (sampled), and the timeline of its tasks, to see where the wall time goes.
// Run: node --import tsx bench/document/trace-save.ts [1mib|autosave] [--save file.json]
//      (needs build/tesk-serve); TESK_BENCH_ROWS sets the full chart's rows (default 2000).
import { writeFileSync } from 'node:fs';
import { openBenchPage } from './bench-page.ts';
import type { TraceEvent as AnyTraceEvent } from '../trace-event.ts';

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'v8',
  'v8.execute',
  'blink.user_timing',
  'toplevel',
  'disabled-by-default-v8.cpu_profiler',
  'disabled-by-default-v8.gc',
].join(',');

// The events' arguments are read loosely: each kind of event has its own.
type TraceEvent = AnyTraceEvent<any>;

const which = process.argv[2] ?? 'both';
const saveAt = process.argv.indexOf('--save');
const { browser, page, close } = await openBenchPage();
try {
  if (which !== 'autosave') {
    // Three saves and opens first: the workers are started and their code warm.
    await page.evaluate(() => (globalThis as any).__bench(1, 3));
    const events = await traced(page, () => page.evaluate(() => (globalThis as any).__benchWriteOnce()));
    report('1 MiB archive write', 'write', events.events, events.ms);
    if (saveAt > 0) writeFileSync(`${process.argv[saveAt + 1]}.1mib.json`, JSON.stringify(events.events));
    // The whole save: the write's worker starts on document.json while the collect goes on.
    const saved = await traced(page, () => page.evaluate(() => (globalThis as any).__benchSaveOnce()));
    report('1 MiB save (collect and write)', 'save', saved.events, saved.ms);
  }
  if (which !== '1mib') {
    await page.evaluate(
      (rows) => (globalThis as any).__benchLifecycle(1, rows),
      Number(process.env.TESK_BENCH_ROWS ?? 2000),
    );
    await page.waitForTimeout(5000);
    const events = await traced(page, () => page.evaluate(() => (globalThis as any).__benchAutosaveAfterEdit()));
    report('full-chart autosave', 'autosave', events.events, events.ms);
    if (saveAt > 0) writeFileSync(`${process.argv[saveAt + 1]}.autosave.json`, JSON.stringify(events.events));
  }
  await page.close();
} finally {
  await close();
}

async function traced(page: import('playwright-core').Page, run: () => Promise<number>) {
  await browser.startTracing(page, { categories: CATEGORIES.split(',') });
  const ms = await run();
  const buffer = await browser.stopTracing();
  const parsed = JSON.parse(buffer.toString('utf8'));
  const events: TraceEvent[] = Array.isArray(parsed) ? parsed : parsed.traceEvents;
  return { events, ms };
}

function report(title: string, measure: string, events: TraceEvent[], ms: number): void {
  // The last measure of that name: earlier tries may have left their own.
  const begin = events.findLast((e) => e.name === measure && e.cat?.includes('blink.user_timing') && e.ph === 'b');
  const end = events.findLast((e) => e.name === measure && e.cat?.includes('blink.user_timing') && e.ph === 'e');
  if (!begin || !end) throw new Error(`The trace holds no '${measure}' measure.`);
  const from = begin.ts;
  const to = end.ts;
  const pid = begin.pid;
  const names = new Map<number, string>();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name' && e.pid === pid) names.set(e.tid, e.args.name);
  console.log(`\n${title}: ${ms.toFixed(1)} ms in the page, ${((to - from) / 1000).toFixed(1)} ms traced`);
  const byThread = new Map<number, TraceEvent[]>();
  for (const e of events) {
    if (e.pid !== pid || e.ph !== 'X' || e.dur === undefined) continue;
    if (e.ts + e.dur < from || e.ts > to) continue;
    const list = byThread.get(e.tid) ?? [];
    list.push(e);
    byThread.set(e.tid, list);
  }
  const samples = sampledFunctions(events, pid, from, to);
  for (const [tid, list] of byThread) {
    const name = names.get(tid) ?? String(tid);
    if (!/CrRendererMain|DedicatedWorker/.test(name)) continue;
    list.sort((a, b) => a.ts - b.ts || b.dur! - a.dur!);
    const own = new Map<string, number>();
    const tasks: Array<{ at: number; ms: number; cpu: number; inside: Map<string, number> }> = [];
    const stack: Array<{ e: TraceEvent; children: number; task: (typeof tasks)[number] | null }> = [];
    const close = (upTo: number) => {
      while (stack.length > 0 && stack[stack.length - 1]!.e.ts + stack[stack.length - 1]!.e.dur! <= upTo) {
        const top = stack.pop()!;
        const self = clip(top.e, from, to) - top.children;
        own.set(top.e.name, (own.get(top.e.name) ?? 0) + self);
        const task = top.task ?? stack[0]?.task ?? null;
        if (task && top !== stack[0]) task.inside.set(top.e.name, (task.inside.get(top.e.name) ?? 0) + self);
        if (stack.length > 0) stack[stack.length - 1]!.children += clip(top.e, from, to);
      }
    };
    for (const e of list) {
      close(e.ts);
      const part = e.dur! > 0 ? clip(e, from, to) / e.dur! : 0;
      const task =
        stack.length === 0
          ? { at: e.ts, ms: clip(e, from, to) / 1000, cpu: ((e.tdur ?? e.dur!) * part) / 1000, inside: new Map() }
          : null;
      if (task) tasks.push(task);
      stack.push({ e, children: 0, task });
    }
    close(Infinity);
    const busy = tasks.reduce((sum, t) => sum + t.ms, 0);
    const cpu = tasks.reduce((sum, t) => sum + t.cpu, 0);
    const window = (to - from) / 1000;
    console.log(
      `  ${name} (${tid}): busy ${busy.toFixed(1)} ms (on a core ${cpu.toFixed(1)} ms), idle ${(window - busy).toFixed(1)} ms, ${tasks.length} tasks`,
    );
    // A task over a frame that ran most of that time is the thread's own block; one that did
    // not was waiting for a core (other processes' work on a busy machine).
    const long = tasks.filter((t) => t.ms > 16);
    const busyLong = long.filter((t) => t.cpu > 16);
    console.log(
      `    tasks over 16 ms: ${long.length}, of which over 16 ms on a core: ${busyLong.length}` +
        (busyLong.length > 0
          ? ` (${busyLong.map((t) => `${t.ms.toFixed(1)}/${t.cpu.toFixed(1)}`).join(', ')} ms)`
          : ''),
    );
    const ownList = [...own].sort((a, b) => b[1] - a[1]).filter(([, us]) => us >= 200);
    console.log(`    own time by event: ${ownList.map(([n, us]) => `${n} ${(us / 1000).toFixed(1)}`).join(', ')}`);
    const fns = samples.get(tid);
    if (fns) {
      const top = [...fns].sort((a, b) => b[1] - a[1]).slice(0, 10);
      console.log(`    sampled functions: ${top.map(([n, us]) => `${n} ${(us / 1000).toFixed(1)}`).join(', ')}`);
    }
    const shown = tasks.filter((t) => t.ms >= 0.5);
    console.log(`    tasks of 0.5 ms and more (start ms: length, largest parts):`);
    for (const t of shown) {
      const parts = [...t.inside]
        .sort((a, b) => b[1] - a[1])
        .slice(0, 3)
        .map(([n, us]) => `${n} ${(us / 1000).toFixed(1)}`);
      console.log(
        `      ${((t.at - from) / 1000).toFixed(1).padStart(7)}: ${t.ms.toFixed(1)} ms (cpu ${t.cpu.toFixed(1)})  ${parts.join(', ')}`,
      );
    }
  }
}

function clip(e: TraceEvent, from: number, to: number): number {
  return Math.max(0, Math.min(to, e.ts + e.dur!) - Math.max(from, e.ts));
}

// Own time of script functions per thread, from the sampling profiler's chunks inside the window.
function sampledFunctions(events: TraceEvent[], pid: number, from: number, to: number) {
  const byProfile = new Map<string, { tid: number; nodes: Map<number, string>; time: number }>();
  const result = new Map<number, Map<string, number>>();
  for (const e of events) {
    if (e.pid !== pid) continue;
    const id = e.id ?? e.id2?.local ?? '';
    if (e.name === 'Profile') byProfile.set(id, { tid: e.tid, nodes: new Map(), time: e.args.data.startTime });
    if (e.name !== 'ProfileChunk') continue;
    const profile = byProfile.get(id);
    if (!profile) continue;
    const data = e.args.data;
    for (const node of data.cpuProfile?.nodes ?? []) {
      const frame = node.callFrame;
      profile.nodes.set(node.id, `${frame.functionName || '(anonymous)'}@${scriptName(String(frame.url ?? ''))}`);
    }
    const samples: number[] = data.cpuProfile?.samples ?? [];
    const deltas: number[] = data.timeDeltas ?? [];
    const counts = result.get(profile.tid) ?? new Map<string, number>();
    result.set(profile.tid, counts);
    samples.forEach((node, i) => {
      profile.time += deltas[i] ?? 0;
      const delta = deltas[i + 1] ?? 0;
      if (profile.time < from || profile.time > to) return;
      const name = profile.nodes.get(node) ?? String(node);
      counts.set(name, (counts.get(name) ?? 0) + Math.max(0, delta));
    });
  }
  return result;
}

// A script's file name; a module whose address is no file name (the deflate's WebAssembly,
// addressed by its bytes) is named "module".
function scriptName(url: string): string {
  const name = url.split('/').pop() ?? url;
  return name.length > 40 ? 'module' : name;
}
