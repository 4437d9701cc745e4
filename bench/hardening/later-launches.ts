// What the benches of later launches share: the app in a home of its own (its program and page
// copied in, the probe page's handover mode), a child whose output is gathered, bounded waits,
// and the resident memory of the app's processes, summed and by role (the shell, the web
// engine's page and network processes).
import { spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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
