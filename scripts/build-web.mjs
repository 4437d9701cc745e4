// Builds the web client into build/webroot: the start page, the bundled scripts, the static
// assets and the WebAssembly modules from build/wasm.
import { build } from 'esbuild';
import { cpSync, existsSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const webroot = join(root, 'build', 'webroot');
const wasmOut = join(root, 'build', 'wasm');

rmSync(webroot, { recursive: true, force: true });
mkdirSync(webroot, { recursive: true });

cpSync(join(root, 'web', 'index.html'), join(webroot, 'index.html'));
if (existsSync(join(root, 'web', 'assets'))) {
  cpSync(join(root, 'web', 'assets'), join(webroot, 'assets'), { recursive: true });
}

// Script bundles: each entry becomes build/webroot/<out>.js.
const entries = [
  // { in: 'web/tesk/main.ts', out: 'tesk/main' },
].filter((e) => existsSync(join(root, e.in)));
if (entries.length > 0) {
  await build({
    entryPoints: entries.map((e) => ({ in: join(root, e.in), out: e.out })),
    outdir: webroot,
    bundle: true,
    format: 'esm',
    splitting: true,
    target: 'es2022',
    sourcemap: true,
    minify: process.env.TESK_MINIFY === '1',
    logLevel: 'warning',
  });
}

// WebAssembly modules and their JS glue.
if (existsSync(wasmOut)) {
  const target = join(webroot, 'tesk', 'wasm');
  mkdirSync(target, { recursive: true });
  for (const name of readdirSync(wasmOut)) {
    if (/\.(wasm|js|mjs)$/.test(name)) cpSync(join(wasmOut, name), join(target, name));
  }
}
console.log(`web: built ${webroot}`);
