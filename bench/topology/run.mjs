// Runs the topology benchmark as the page runs the engine: bundled by esbuild, the way
// scripts/build-web.mjs builds the web client (tsx's on-the-fly transform runs this code two
// to three times slower and would measure the loader rather than the engine).
// Run after scripts/build (the resampling module is build/wasm's):
//   node bench/topology/run.mjs [--quick] [--script] [--cpu-prof DIR]
//   --quick        the two 80 x 80 charts only
//   --script       builds with the script resampling, as a page without the module
//   --cpu-prof DIR a V8 CPU profile of the run into DIR (open it in a browser's profiler)
import { build } from 'esbuild';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const folder = mkdtempSync(join(tmpdir(), 'topology-bench-'));
try {
  const outfile = join(folder, 'topology.mjs');
  await build({
    entryPoints: [join(here, 'topology.ts')],
    outfile,
    bundle: true,
    platform: 'node',
    format: 'esm',
    target: 'es2022',
    logLevel: 'warning',
  });
  const args = process.argv.slice(2);
  const profile = args.indexOf('--cpu-prof');
  const nodeFlags = profile >= 0 ? ['--cpu-prof', '--cpu-prof-dir', args[profile + 1] ?? '.'] : [];
  const benchArgs = ['--quick', '--script'].filter((flag) => args.includes(flag));
  const result = spawnSync(process.execPath, [...nodeFlags, outfile, ...benchArgs], {
    stdio: 'inherit',
    env: { ...process.env, TESK_BENCH_WASM_DIR: join(here, '..', '..', 'build', 'wasm') },
  });
  process.exitCode = result.status ?? 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
