// 3-D export figures in Node: time and bytes of each writer (USD, OBJ, GLB tubes) and of the
// tube mesh at 6 and 12 sides, for yarns of about 50k and 400k points, and the ratio of the
// two times (about 8 when the time grows linearly with the points). The GLB's size is also set
// beside the desktop save path's limit. Each size runs in a process of its own, so the second
// does not inherit the first one's heap.
// Run: node --import tsx bench/sim-export/sim-export.ts
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { DESKTOP_SAVE_LIMIT_BYTES, buildExportFile, buildTubeMesh } from '../../web/tesk/yarn-export/api.ts';
import { helixYarn } from '../../web/tesk/yarn-export/testing/yarn-fixtures.ts';
import { type Export3dArgument } from '../../web/tesk/yarn-export/export-file.ts';

const SIZES = [
  { curves: 25, perCurve: 2000 },
  { curves: 200, perCurve: 2000 },
];

function timed<T>(work: () => T): { ms: number; value: T } {
  // One warm-up, then the best of three: the machine is shared.
  work();
  let best = Infinity;
  let value!: T;
  for (let i = 0; i < 3; i++) {
    const start = performance.now();
    value = work();
    best = Math.min(best, performance.now() - start);
  }
  return { ms: best, value };
}

const jobs: [string, (yarn: ReturnType<typeof helixYarn>) => number][] = [
  ['usda', (yarn) => buildExportFile({ target: 'yarn-usda' }, yarn).blob.size],
  ['obj', (yarn) => buildExportFile({ target: 'yarn-obj' }, yarn).blob.size],
  ...[6, 12].flatMap((sides): [string, (yarn: ReturnType<typeof helixYarn>) => number][] => [
    [`tube mesh ${sides}`, (yarn) => buildTubeMesh(yarn, sides).positions.length / 3],
    [
      `glb ${sides}`,
      (yarn) =>
        buildExportFile({ target: 'yarn-tubes-glb', tubeSides: sides } satisfies Export3dArgument, yarn).blob.size,
    ],
  ]),
];

function measure(size: { curves: number; perCurve: number }): Record<string, number> {
  const yarn = helixYarn(size.curves, size.perCurve);
  const points = size.curves * size.perCurve;
  const times: Record<string, number> = {};
  console.log(`\n${points} points in ${size.curves} curves`);
  for (const [name, job] of jobs) {
    const { ms, value } = timed(() => job(yarn));
    times[name] = ms;
    const what = name.startsWith('tube mesh') ? `${value} vertices` : `${(value / 1048576).toFixed(1)} MiB`;
    const perPoint = name.startsWith('tube mesh') ? '' : `, ${(value / points).toFixed(0)} B/point`;
    console.log(`  ${name.padEnd(12)} ${ms.toFixed(0).padStart(6)} ms  ${what}${perPoint}`);
  }
  return times;
}

const child = process.argv[2];
if (child !== undefined) {
  const times = measure(SIZES[Number(child)]!);
  console.log(`TIMES ${JSON.stringify(times)}`);
} else {
  const all = SIZES.map((_, i) => {
    const run = spawnSync(process.execPath, ['--import', 'tsx', fileURLToPath(import.meta.url), String(i)], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const out = run.stdout ?? '';
    process.stdout.write(out.replace(/^TIMES .*$/m, ''));
    const line = /^TIMES (.*)$/m.exec(out);
    if (!line) throw new Error(`the run of size ${i} printed no times`);
    return JSON.parse(line[1]!) as Record<string, number>;
  });
  console.log('time ratio, 400k / 50k points (8 = linear)');
  for (const [name] of jobs) console.log(`  ${name.padEnd(12)} ${(all[1]![name]! / all[0]![name]!).toFixed(2)}`);
  console.log(
    `\ndesktop save limit ${(DESKTOP_SAVE_LIMIT_BYTES / 1048576).toFixed(1)} MiB; load ${(await import('node:os')).loadavg()[0]!.toFixed(1)}`,
  );
}
