// Runs the TypeScript tests under Node's built-in test runner (through tsx).
//   unit: every *.test.ts outside web/e2e
//   e2e:  every *.test.ts under web/e2e (page tests in headless Chromium)
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const kind = process.argv[2] ?? 'unit';
const searched = ['web', 'packages', 'scripts', 'bench'];
const skipped = new Set(['node_modules', 'build', '.git']);

function* testFiles(dir) {
  let entries;
  try {
    entries = readdirSync(dir, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries) {
    if (skipped.has(entry.name)) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* testFiles(path);
    else if (entry.name.endsWith('.test.ts')) yield path;
  }
}

const all = searched
  .flatMap((d) => [...testFiles(join(root, d))])
  .map((p) => relative(root, p))
  .sort();
const isE2e = (p) => p.startsWith('web/e2e/');
const files = all.filter((p) => (kind === 'e2e' ? isE2e(p) : !isE2e(p)));
if (files.length === 0) {
  console.log(`no ${kind} tests`);
  process.exit(0);
}
// Page tests share one machine's browser and ports: run their files one at a time.
const concurrency = kind === 'e2e' ? ['--test-concurrency=1'] : [];
const result = spawnSync(process.execPath, ['--import', 'tsx', '--test', ...concurrency, ...files], {
  cwd: root,
  stdio: 'inherit',
});
process.exit(result.status ?? 1);
