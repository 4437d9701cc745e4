// The shell's attacks beside real work of the same size: later launches that hand documents over
// (one file named four times, three launches one after the other, more than a launch may hand
// over) and storage_put values (one as large as an autosave can be, one larger), each against a
// fresh desktop app with the probe page, which takes documents as the application's page does.
// A storage_get nested 150,000 deep, six 1 GiB puts at once and a 128 MiB put stand beside
// real calls of their size. Prints, for each, the peak resident memory summed over all the
// app's processes (the shell and its web engine's processes), its growth over the idle app,
// the longest stall of the page's event loop and what the app answered.
//
// Needs a display and the built program:
//   build/native/test-tools/own-display node --import tsx bench/hardening/shell-memory.ts
// Options: --program PATH (another build of the app, e.g. an older one for before figures),
// --only NAME (run the cases whose name holds NAME).
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { cpSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktopAppEnv } from '../desktop-env.ts';
import { treeResidentBytes } from './process-tree.ts';

const MiB = 1024 * 1024;
const root = fileURLToPath(new URL('../..', import.meta.url));
const argument = (name: string): string | undefined => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
};
const program = resolve(argument('--program') ?? join(root, 'build/tesk'));
const only = argument('--only');
const probeWebroot = join(root, 'app/tests/probe-webroot');
const pageTimeoutMs = 300_000;

class Sampler {
  peak = 0;
  peakByName = new Map<string, number>();
  private timer: NodeJS.Timeout;
  constructor(private readonly pid: number) {
    this.timer = setInterval(() => this.sample(), 20);
  }
  sample(): number {
    const now = treeResidentBytes(this.pid);
    this.peak = Math.max(this.peak, now.total);
    for (const [name, bytes] of now.byName) this.peakByName.set(name, Math.max(this.peakByName.get(name) ?? 0, bytes));
    return now.total;
  }
  stop(): void {
    clearInterval(this.timer);
  }
}

// A started program whose output is kept, for waiting on lines.
class Run {
  readonly child: ChildProcess;
  output = '';
  private waiters: Array<() => void> = [];
  readonly exited: Promise<number | null>;
  constructor(argv: string[], env: NodeJS.ProcessEnv, cwd?: string) {
    this.child = spawn(argv[0]!, argv.slice(1), { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    const take = (chunk: Buffer) => {
      this.output += chunk.toString('utf8');
      for (const waiter of this.waiters.splice(0)) waiter();
    };
    this.child.stdout!.on('data', take);
    this.child.stderr!.on('data', take);
    this.exited = new Promise((done) => this.child.on('exit', (code, signal) => done(signal ? 128 : code)));
  }
  async waitFor(pattern: RegExp, timeoutMs = pageTimeoutMs): Promise<RegExpMatchArray> {
    const ends = Date.now() + timeoutMs;
    for (;;) {
      const found = pattern.exec(this.output);
      if (found) return found;
      if (Date.now() > ends) throw new Error(`no ${pattern} within ${timeoutMs} ms:\n${this.output.slice(-2000)}`);
      await new Promise<void>((wake) => {
        this.waiters.push(wake);
        setTimeout(wake, 250);
      });
    }
  }
}

// A home of the app's own (its XDG folders and runtime folder) with the program beside the
// probe page, as the desktop tests lay it out.
function prepareHome(config: object): { home: string; program: string; env: NodeJS.ProcessEnv } {
  const home = mkdtempSync(join(tmpdir(), 'tesk-hardening-'));
  const bin = join(home, 'bin');
  mkdirSync(bin, { recursive: true });
  copyFileSync(program, join(bin, 'tesk'));
  cpSync(probeWebroot, join(bin, 'webroot'), { recursive: true });
  writeFileSync(join(bin, 'webroot/probe-config.json'), JSON.stringify(config));
  mkdirSync(join(home, 'runtime'), { mode: 0o700 });
  mkdirSync(join(home, 'docs'));
  const env: NodeJS.ProcessEnv = { ...process.env, ...desktopAppEnv(home, join(home, 'runtime')) };
  return { home, program: join(bin, 'tesk'), env };
}

interface Figures {
  peak: number;
  peakByName: Map<string, number>;
  idle: number;
  idleByName: Map<string, number>;
  stall: string;
  answer: string;
}

// A real document: a .tesk is a ZIP archive, so its bytes are not text.
function realDocument(path: string, bytes: number): void {
  writeFileSync(path, new Uint8Array(randomBytes(bytes)));
}
// The attacker's file: text, which the shell also hands over as text beside its base64.
function textFile(path: string, bytes: number): void {
  writeFileSync(path, new Uint8Array(bytes).fill(0x6b)); // 'k'
}

async function withApp(
  config: object,
  body: (app: Run, home: string, later: (args: string[]) => Promise<Run>) => Promise<string>,
): Promise<Figures> {
  const { home, program: copy, env } = prepareHome(config);
  const app = new Run([copy], env);
  let sampler: Sampler | undefined;
  try {
    await app.waitFor(/PROBE-LISTENING|PROBE-CRASH/);
    await new Promise((settle) => setTimeout(settle, 1000));
    sampler = new Sampler(app.child.pid!);
    const idle = sampler.sample();
    sampler.peak = idle;
    const idleByName = new Map(sampler.peakByName);
    const later = async (args: string[]) => {
      const run = new Run([copy, ...args], env, home);
      await run.exited;
      return run;
    };
    const answer = await body(app, home, later);
    await new Promise((settle) => setTimeout(settle, 1000));
    sampler.sample();
    const stalls = [...app.output.matchAll(/stall"?:? ?(\d+)/g)].map((match) => Number(match[1]));
    return {
      peak: sampler.peak,
      peakByName: sampler.peakByName,
      idle,
      idleByName,
      stall: stalls.length ? `${Math.max(...stalls)} ms` : '-',
      answer,
    };
  } finally {
    sampler?.stop();
    app.child.kill('SIGTERM');
    await app.exited;
    rmSync(home, { recursive: true, force: true });
  }
}

// Later launches naming `names` (relative to the home), one after the other, each once the
// page has taken what the one before handed over; answers what the later launches said and how
// many documents the page took.
async function handOver(names: string[][], make: (home: string) => void): Promise<Figures> {
  return withApp({ mode: 'handover' }, async (app, home, later) => {
    make(home);
    const said: string[] = [];
    const takes = () => app.output.split('PROBE-TAKEN').length;
    for (const launch of names) {
      const before = takes();
      const run = await later(launch);
      const code = await run.exited;
      const line = run.output.trim().split('\n').pop() ?? '';
      said.push(code === 0 ? 'handed over' : `exit ${code}: ${line}`);
      if (code === 0) {
        const ends = Date.now() + pageTimeoutMs;
        while (takes() === before && Date.now() < ends) await new Promise((wake) => setTimeout(wake, 100));
      }
    }
    const taken = [...app.output.matchAll(/PROBE-TAKEN (\d+)/g)].pop()?.[1] ?? '0';
    return `${said.join('; ')}; the page took ${taken}`;
  });
}

// One probe call (see the probe page's putValue): storage_put of `bytes` (`count` of them at
// once), a storage_get nested `depth` deep, or a settings write of `bytes`. A call that ends the
// app says so instead of waiting for an answer that never comes.
async function probeCall(config: { bytes?: number; count?: number; call?: 'deep' | 'settings'; depth?: number }) {
  return withApp({ mode: 'put', ...config }, async (app) => {
    const ended = app.exited.then((code) => `the app ended (exit ${code})`);
    const line = await Promise.race([app.waitFor(/PROBE-PUT (.*)/).then((found) => found[1]!), ended]);
    if (!line.startsWith('{')) return line;
    const outcome = JSON.parse(line) as { put: { value?: unknown; error?: unknown }; answers: boolean };
    const put = 'error' in outcome.put ? `refused: ${String(outcome.put.error)}` : 'done';
    return `${put}; answers after: ${outcome.answers ? 'yes' : 'no'}`;
  });
}
const putValue = (bytes: number, count = 1) => probeCall({ bytes, count });

const cases: Array<{ name: string; run: () => Promise<Figures> }> = [
  {
    name: 'real document of 100 MiB, one launch',
    run: () => handOver([['docs/real.tesk']], (home) => realDocument(join(home, 'docs/real.tesk'), 100 * MiB)),
  },
  {
    name: 'attack: a 100 MiB text file named four times in one launch',
    run: () =>
      handOver([['docs/big.tesk', 'docs/big.tesk', './docs/big.tesk', 'docs/../docs/big.tesk']], (home) =>
        textFile(join(home, 'docs/big.tesk'), 100 * MiB),
      ),
  },
  {
    name: 'real document of 48 MiB, one launch',
    run: () => handOver([['docs/real.tesk']], (home) => realDocument(join(home, 'docs/real.tesk'), 48 * MiB)),
  },
  {
    name: 'attack: three launches of a 48 MiB text file, one after the other',
    run: () =>
      handOver([['docs/big.tesk'], ['docs/big.tesk'], ['docs/big.tesk']], (home) =>
        textFile(join(home, 'docs/big.tesk'), 48 * MiB),
      ),
  },
  {
    name: 'attack: six different 100 MiB files in one launch',
    run: () =>
      handOver([[0, 1, 2, 3, 4, 5].map((index) => `docs/big-${index}.tesk`)], (home) => {
        for (let index = 0; index < 6; index++) realDocument(join(home, `docs/big-${index}.tesk`), 100 * MiB);
      }),
  },
  {
    name: 'real document of 256 MiB, one launch',
    run: () => handOver([['docs/real.tesk']], (home) => realDocument(join(home, 'docs/real.tesk'), 256 * MiB)),
  },
  { name: 'storage_put of 256 MiB (an autosave of that size)', run: () => putValue(256 * MiB) },
  { name: 'attack: storage_put of 600 MiB', run: () => putValue(600 * MiB) },
  {
    name: 'real: storage_settings_write of 300,000 bytes (two values)',
    run: () => probeCall({ call: 'settings', bytes: 300_000 }),
  },
  {
    name: 'attack: storage_get nested 150,000 deep (300,000 bytes)',
    run: () => probeCall({ call: 'deep', depth: 150_000 }),
  },
  { name: 'real: storage_put of 128 MiB', run: () => putValue(128 * MiB) },
  { name: 'real: storage_put of 512 MiB (the largest value a store keeps)', run: () => putValue(512 * MiB) },
  { name: 'attack: six storage_put of 1 GiB at once', run: () => putValue(1024 * MiB, 6) },
];

const mib = (bytes: number) => `${(bytes / MiB).toFixed(0)} MiB`;
console.log(`program: ${program}`);
for (const { name, run } of cases) {
  if (only && !name.includes(only)) continue;
  try {
    const figures = await run();
    console.log(
      `${name}: peak ${mib(figures.peak)} over all processes (idle ${mib(figures.idle)}, +${mib(figures.peak - figures.idle)}); ` +
        `longest page stall ${figures.stall}; ${figures.answer} ` +
        `[peaks by program over idle: ${[...figures.peakByName]
          .map(([program, bytes]) => `${program} +${mib(bytes - (figures.idleByName.get(program) ?? 0))}`)
          .join(', ')}]`,
    );
  } catch (error) {
    console.log(`${name}: failed: ${error instanceof Error ? error.message : String(error)}`);
  }
}
