// Checks the web client's import graph against the house rules (see import-graph.ts): no upward
// import, other folders only through their api.ts, no circle between folders or files. Prints
// surplus api.ts names (exported, used by no other folder) as a warning.
//
//   node --import tsx scripts/check-imports.ts [--surplus]
//
// Rules already broken when the check came in are listed in scripts/import-rules-known.txt; the
// check fails on any other violation, and on a listed one that no longer occurs, so the list
// only shrinks. `--update-known` rewrites the list from the tree.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkImports, type ImportRulesConfig } from './import-graph.ts';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));

// Folders without a manifest, on the floor their imports and users allow. Plug-ins take their
// layer from their manifest (1 system, 2 stores and services, 3 engines, 4 UI, 5 commands).
const libraryLayers: Record<string, number> = {
  kernel: 0,
  'app-storage': 0,
  'chart-model': 0,
  'chart-problems': 0,
  'chart-instructions': 0,
  'chart-export': 0,
  'yarn-export': 0,
  'color-catalog': 0,
  'pdf-writer': 0,
  'stitch-patterns': 0,
  'stitch-symbols': 0,
  'pattern-previews': 0,
  'ui-section': 0,
  'native-shell': 0,
  'sim-backend': 0,
  'wasm-kernels': 0,
  workers: 1,
  'modal-service': 1,
  'sim-orchestration': 3,
  // The page's composition: starts the kernel with every plug-in.
  'app-root': 5,
};

const config: ImportRulesConfig = {
  repoRoot,
  roots: [
    { dir: join(repoRoot, 'web', 'tolva'), name: 'tolva', wholeLayer: 0 },
    { dir: join(repoRoot, 'web', 'tesk'), name: 'tesk' },
  ],
  libraryLayers,
  openFolders: ['tesk/kernel'],
};

const knownPath = join(repoRoot, 'scripts', 'import-rules-known.txt');
const args = new Set(process.argv.slice(2));
const report = checkImports(config);
const found = report.violations.map((v) => `${v.kind}: ${v.message}`).sort();

if (args.has('--update-known')) {
  const header = '# Import rules broken before the check came in; the list only shrinks.\n';
  writeFileSync(knownPath, header + found.map((line) => `${line}\n`).join(''));
  console.log(`check-imports: ${found.length} known violations written.`);
  process.exit(0);
}

const known = new Set(
  readFileSync(knownPath, 'utf8')
    .split('\n')
    .filter((line) => line.length > 0 && !line.startsWith('#')),
);
const added = found.filter((line) => !known.has(line));
const gone = [...known].filter((line) => !found.includes(line));

const counts = new Map<string, number>();
for (const v of report.violations) counts.set(v.kind, (counts.get(v.kind) ?? 0) + 1);
const surplus = report.surplusApiNames.reduce((sum, entry) => sum + entry.names.length, 0);
console.log(
  `check-imports: ${report.fileCount} files; ` +
    ([...counts].map(([kind, n]) => `${n} ${kind}`).join(', ') || 'no violations') +
    `; ${surplus} api.ts names no other folder uses.`,
);
if (args.has('--surplus')) {
  for (const entry of report.surplusApiNames) console.log(`warning: ${entry.folder}/api.ts: ${entry.names.join(', ')}`);
}
for (const line of added) console.error(`new violation: ${line}`);
for (const line of gone) console.error(`no longer broken (remove it from scripts/import-rules-known.txt): ${line}`);
process.exit(added.length > 0 || gone.length > 0 ? 1 : 0);
