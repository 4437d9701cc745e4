// Starts of the desktop app with a recovered chart: a profile whose autosave holds a full
// 1000 x 2000 chart (made by one run of the app that fills the chart, writes its autosave and
// is closed with SIGTERM, whose close waits for pending autosave work), launched `runs` times,
// each beside a launch on an empty profile. For each launch, the ms from the spawn to the
// arrival of the page's start-up line (as the start-up bench times the desktop launch), of its
// report that it is interactive (recovery over, the boot splash gone), and of its report that
// the chart canvas has drawn the chart. The empty profile's app then opens the same chart from a
// file, as a knitter who starts empty and opens it would: that open's ms is taken too. The page
// is desktop-start-main.ts.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDesktopPage, probeReports } from '../desktop-app.ts';
import { appHome, repoRoot, started, until } from '../hardening/later-launches.ts';

const STARTUP_LINE = 'Tesk application startup complete';
const LIMIT_MS = 180_000;
// What each time is taken at: the first output holding the text.
const MARKS = {
  startupLine: STARTUP_LINE,
  interactive: 'PROBE {"name":"interactive"',
  drawn: 'PROBE {"name":"drawn"',
} as const;

export type StartTimes = Record<keyof typeof MARKS, number> & { cols: number; rows: number };
/** An empty start, then the recovered start's chart opened in that app: the open's ms and the
 *  rows it left. */
export type StartThenOpen = StartTimes & { open: number; openedRows: number };

export interface DesktopStarts {
  /** The stored autosave's bytes and the close after the fill, in ms. */
  fill: { bytes: number; closeMs: number };
  recovered: StartTimes[];
  empty: StartThenOpen[];
}

type Profile = ReturnType<typeof appHome>;

// A home with the page in English, as the start-up bench's desktop launches have it.
function profileHome(webroot: string): Profile {
  const profile = appHome(join(repoRoot, 'build/tesk'), webroot);
  mkdirSync(join(profile.home, 'data', 'com.morvale.tesk'), { recursive: true });
  writeFileSync(join(profile.home, 'data', 'com.morvale.tesk', 'settings.json'), '{"morvale-locale": "en"}');
  return profile;
}

/** One run of the app on `profile` in the page's `mode`, until the page is done; the app is
 *  then ended with SIGTERM. Answers the arrival of each mark, the reports and the close's ms. */
async function launch({ home, env }: Profile, mode: string) {
  writeFileSync(join(home, 'bin/webroot/probe-config.json'), JSON.stringify({ mode }));
  const spawned = performance.now();
  const app = started([join(home, 'bin/tesk')], env);
  const arrivals = new Map<string, number>();
  // After started()'s own listeners, so the output holds the chunk.
  const take = () => {
    const at = performance.now() - spawned;
    for (const [name, text] of Object.entries(MARKS))
      if (!arrivals.has(name) && app.output.includes(text)) arrivals.set(name, at);
  };
  app.child.stdout!.on('data', take);
  app.child.stderr!.on('data', take);
  let ended = false;
  void app.exited.then(() => (ended = true));
  const stop = async () => {
    app.child.kill('SIGTERM');
    await app.exited;
  };
  try {
    await until(() => ended || /PROBE-DONE|PROBE-FAILED/.test(app.output), `the page's end (${mode})`, LIMIT_MS);
    const failed = /PROBE-FAILED.*/.exec(app.output);
    if (ended || failed) throw new Error(`${failed?.[0] ?? 'the app ended'}\n${app.output.slice(-3000)}`);
  } catch (error) {
    await stop();
    throw error;
  }
  const closing = performance.now();
  await stop();
  return { arrivals, reports: probeReports(app.output), closeMs: performance.now() - closing };
}

async function timedStart(profile: Profile, mode = 'start') {
  const { arrivals, reports } = await launch(profile, mode);
  const at = (name: keyof typeof MARKS) => arrivals.get(name) ?? NaN;
  const { cols, rows } = reports.get('interactive') as { cols: number; rows: number };
  const times: StartTimes = {
    startupLine: at('startupLine'),
    interactive: at('interactive'),
    drawn: at('drawn'),
    cols,
    rows,
  };
  return { times, reports };
}

// A start on an empty profile, then the chart opened in it from a file beside the page.
async function timedStartThenOpen(profile: Profile, chart: Uint8Array): Promise<StartThenOpen> {
  writeFileSync(join(profile.home, 'bin/webroot/chart.tesk'), chart);
  const { times, reports } = await timedStart(profile, 'start-then-open');
  const opened = reports.get('opened') as { ms: number; rows: number };
  return { ...times, open: opened.ms, openedRows: opened.rows };
}

export async function desktopStarts(runs: number): Promise<DesktopStarts> {
  const folder = mkdtempSync(join(tmpdir(), 'tesk-bench-starts-'));
  const profiles: Profile[] = [];
  try {
    const webroot = join(folder, 'webroot');
    buildDesktopPage('bench/document/desktop-start-main.ts', webroot);
    const recoveredProfile = profileHome(webroot);
    profiles.push(recoveredProfile);
    const filling = await launch(recoveredProfile, 'fill');
    const filled = filling.reports.get('filled') as { bytes: number; archive: string };
    const fill = { bytes: filled.bytes, closeMs: filling.closeMs };
    const chart = new Uint8Array(Buffer.from(filled.archive, 'base64'));
    const recovered: StartTimes[] = [];
    const empty: StartThenOpen[] = [];
    // Taken in turn, so a machine busier for a while weighs on both alike.
    for (let run = 0; run < runs; run++) {
      recovered.push((await timedStart(recoveredProfile)).times);
      const fresh = profileHome(webroot);
      profiles.push(fresh);
      empty.push(await timedStartThenOpen(fresh, chart));
    }
    return { fill, recovered, empty };
  } finally {
    for (const { home } of profiles) rmSync(home, { recursive: true, force: true });
    rmSync(folder, { recursive: true, force: true });
  }
}
