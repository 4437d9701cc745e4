// What the benches of later launches share: the app in a home of its own (its program and page
// copied in, the probe page's handover mode), a child whose output is gathered, bounded waits,
// and the resident memory of the app's processes, summed and by role (the shell, the web
// engine's page and network processes).
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktopAppEnv } from '../desktop-env.ts';
import { treeResidentBytes } from './process-tree.ts';

export interface Resident {
  total: number;
  roles: Map<string, number>;
}
const roleOf = (name: string) =>
  /WebProc/.test(name) ? 'web' : /Network/.test(name) ? 'network' : /tesk/.test(name) ? 'shell' : 'other';

export function resident(pid: number): Resident {
  const { total, byName } = treeResidentBytes(pid, roleOf);
  return { total, roles: byName };
}

export function started(argv: string[], env: NodeJS.ProcessEnv, cwd?: string) {
  const child: ChildProcess = spawn(argv[0]!, argv.slice(1), { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  const run = {
    child,
    output: '',
    exited: new Promise<number>((done) => child.on('exit', (code) => done(code ?? 128))),
  };
  child.stdout!.on('data', (chunk: Buffer) => (run.output += chunk.toString('utf8')));
  child.stderr!.on('data', (chunk: Buffer) => (run.output += chunk.toString('utf8')));
  return run;
}

export async function until(test: () => boolean, what: string, timeoutMs: number): Promise<void> {
  for (const ends = Date.now() + timeoutMs; !test(); await new Promise((wake) => setTimeout(wake, 50)))
    if (Date.now() > ends) throw new Error(`no ${what} within ${timeoutMs} ms`);
}

/** A fresh home with `program` as bin/tesk beside `webroot` in the probe's handover mode, an
 *  empty docs folder and a private runtime folder; answers it and the app's environment. */
export function appHome(program: string, webroot: string): { home: string; env: NodeJS.ProcessEnv } {
  const home = mkdtempSync(join(tmpdir(), 'tesk-launch-'));
  mkdirSync(join(home, 'bin/webroot'), { recursive: true });
  copyFileSync(program, join(home, 'bin/tesk'));
  cpSync(webroot, join(home, 'bin/webroot'), { recursive: true });
  writeFileSync(join(home, 'bin/webroot/probe-config.json'), JSON.stringify({ mode: 'handover' }));
  mkdirSync(join(home, 'runtime'), { mode: 0o700 });
  mkdirSync(join(home, 'docs'));
  return { home, env: { ...process.env, ...desktopAppEnv(home, join(home, 'runtime')) } };
}

/** How a resident figure grew since `idle`, by role. */
export const growthByRole = (after: Resident, idle: Resident, mib: (bytes: number) => string) =>
  [...after.roles.keys()]
    .sort()
    .map((role) => `${role} +${mib(after.roles.get(role)! - (idle.roles.get(role) ?? 0))}`)
    .join(', ');

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

/** The value after `name` among the bench's arguments. */
export const option = (name: string) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
};

/** Without a display, runs this bench again on one of its own and exits with its status. */
export function onOwnDisplay(): void {
  if (process.env.DISPLAY) return;
  // own-display runs its program without a search of PATH, so it is given node's own path.
  const ownDisplay = join(repoRoot, 'build/native/test-tools/own-display');
  const run = spawnSync(ownDisplay, [process.execPath, ...process.execArgv, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  process.exit(run.status ?? 1);
}

/** A chart of two rows in the plain-JSON form, padded with white space to `bytes`: a document
 *  the page opens, of the byte size of the attack beside it. */
export function paddedChartText(bytes: number): string {
  const chart = JSON.stringify({
    version: 1,
    meta: { title: 'Sample', createdAt: '2024-01-02T10:00:00.000Z' },
    gauge: { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' },
    yarns: [{ id: 'id_1', name: 'Cream', color: '#f5f0e1' }],
    knittingMode: 'flat-rs-start',
    dimensions: { numStitches: 2, numRows: 2 },
    cells: Array.from({ length: 4 }, () => ({ s: 'knit', y: 'id_1' })),
  });
  return chart + ' '.repeat(bytes - chart.length);
}
