// The yarn view in the desktop app (WebKitGTK, rendering in software on a virtual display): a
// 20 x 20 swatch settled and run to "Settled" by the application's own buttons, with the wall
// time of each beside the one-minute goal, and the view's orbit and resting frames (median,
// p95) beside the 100 ms goal. The page is the application with the main bundle
// bench/yarn-view/desktop-main.ts, served by the built program from a home of its own.
// Run after scripts/build, on a display of its own:
//   build/native/test-tools/own-display node --import tsx bench/yarn-view/desktop.ts
// With TESK_BENCH_SHOT=<file.png> the display is captured at the end (ImageMagick's import).
import { execFileSync } from 'node:child_process';
import { runDesktopPage } from '../desktop-app.ts';

const { reports: seen, output } = await runDesktopPage('bench/yarn-view/desktop-main.ts', 600_000, () => {
  const shot = process.env.TESK_BENCH_SHOT;
  if (shot) execFileSync('import', ['-window', 'root', shot]);
});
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
