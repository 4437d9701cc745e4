// A page-thread profile of one full-chart autosave (the functions with the most own time), to
// see what of the autosave still runs on the page thread; `open` profiles an open of it instead.
// Run: node --import tsx bench/document/profile-autosave.ts [open]   (needs build/tesk-serve)
import { openBenchPage } from './bench-page.ts';

const { page, close } = await openBenchPage();
try {
  // One lifecycle run first: the chart is built and the workers are warm; then the undo work
  // the run's open left behind settles.
  await page.evaluate(() => (globalThis as any).__benchLifecycle(1));
  await page.waitForTimeout(20_000);
  await page.evaluate(() => (globalThis as any).__benchEditSettled());
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  const what = process.argv[2] === 'open' ? 'open' : 'autosave';
  const ms = await page.evaluate(
    (what) => (globalThis as any)[what === 'open' ? '__benchOpenOnce' : '__benchAutosaveOnce'](),
    what,
  );
  const { profile } = (await cdp.send('Profiler.stop')) as { profile: any };
  const own = new Map<string, number>();
  const byId = new Map<number, any>(profile.nodes.map((node: any) => [node.id, node]));
  profile.samples.forEach((id: number, i: number) => {
    const frame = byId.get(id).callFrame;
    const key = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber}`;
    own.set(key, (own.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0));
  });
  console.log(`${what} ${ms.toFixed(1)} ms; page thread's own time by function:`);
  for (const [key, us] of [...own].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.log(`${(us / 1000).toFixed(1).padStart(9)} ms  ${key}`);
  }
} finally {
  await close();
}
