import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { checkImports, type ImportRulesConfig } from './import-graph.ts';

// A tiny client: `low` (layer 1), `high` (layer 4), a library `lib` (layer 0) and a design
// system; each rule broken once, plus imports the rules allow.
const tree: Record<string, string> = {
  'tolva/button.ts': 'export const button = 1;\n',
  'tesk/index.ts': "import { manifest } from './high/manifest.ts';\nexport const all = [manifest];\n",
  'tesk/kernel/token.ts': 'export const token = 1;\n',
  'tesk/low/manifest.ts': 'export const manifest = { layer: 1 };\n',
  'tesk/low/api.ts': "export { lowThing } from './low-thing.ts';\nexport const unusedName = 2;\n",
  'tesk/low/low-thing.ts': "import { highThing } from '../high/api.ts';\nexport const lowThing = highThing;\n",
  'tesk/low/low-thing.test.ts': "import { inner } from '../high/inner.ts';\nexport const t = inner;\n",
  'tesk/high/manifest.ts': 'export const manifest = { layer: 4 };\n',
  'tesk/high/api.ts': "export const highThing = 1;\nexport type { Inner } from './inner.ts';\n",
  'tesk/high/inner.ts': 'export const inner = 1;\nexport interface Inner { a: number }\n',
  'tesk/high/uses.ts': [
    "import { lowThing } from '../low/api.ts';",
    "import { token } from '../kernel/token.ts';",
    "import { button } from '../../tolva/button.ts';",
    "import { libValue } from '../lib/deep.ts';",
    'export const uses = [lowThing, token, button, libValue];',
    '',
  ].join('\n'),
  'tesk/high/a.ts': "import { b } from './b.ts';\nexport const a = () => b;\n",
  'tesk/high/b.ts': "import { a } from './a.ts';\nexport const b = () => a;\n",
  'tesk/lib/api.ts': "export { libValue } from './deep.ts';\n",
  'tesk/lib/deep.ts': 'export const libValue = 3;\n',
  'tesk/stray/thing.ts': 'export const stray = 1;\n',
};

function withTree<T>(files: Record<string, string>, run: (config: ImportRulesConfig) => T): T {
  const root = mkdtempSync(join(tmpdir(), 'import-rules-'));
  try {
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    return run({
      repoRoot: root,
      roots: [
        { dir: join(root, 'tolva'), name: 'tolva', wholeLayer: 0 },
        { dir: join(root, 'tesk'), name: 'tesk' },
      ],
      libraryLayers: { lib: 0, kernel: 0 },
      openFolders: ['tesk/kernel'],
    });
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test('each broken rule is reported once, and allowed imports are not', () => {
  const report = withTree(tree, checkImports);
  const byKind = (kind: string) => report.violations.filter((v) => v.kind === kind).map((v) => v.message);
  assert.deepEqual(byKind('upward-import'), [
    'tesk/low/low-thing.ts imports tesk/high/api.ts: layer 1 may not import from layer 4.',
  ]);
  assert.deepEqual(byKind('deep-import'), [
    'tesk/high/uses.ts imports tesk/lib/deep.ts: another folder is reached through its api.ts.',
  ]);
  assert.deepEqual(byKind('folder-cycle'), ['Folders import each other in a circle: tesk/high, tesk/low.']);
  // The folders' circle passes through no file twice, so only a.ts and b.ts make a file circle.
  assert.deepEqual(byKind('file-cycle'), ['Files import each other in a circle: tesk/high/a.ts, tesk/high/b.ts.']);
  assert.deepEqual(byKind('unlayered-folder'), ['tesk/stray has no manifest and no entry in the library layer table.']);
});

test('api.ts names no other folder imports are listed as surplus', () => {
  const report = withTree(tree, checkImports);
  assert.deepEqual(report.surplusApiNames, [
    { folder: 'tesk/high', names: ['Inner'] },
    { folder: 'tesk/lib', names: ['libValue'] },
    { folder: 'tesk/low', names: ['unusedName'] },
  ]);
});

test('a type-only upward import still counts, and is marked as such', () => {
  const files = {
    ...tree,
    'tesk/low/low-thing.ts':
      "import type { Inner } from '../high/api.ts';\nexport const lowThing = 1 as unknown as Inner;\n",
  };
  const report = withTree(files, checkImports);
  assert.deepEqual(
    report.violations.filter((v) => v.kind === 'upward-import').map((v) => v.message),
    ['tesk/low/low-thing.ts imports tesk/high/api.ts (types only): layer 1 may not import from layer 4.'],
  );
});
