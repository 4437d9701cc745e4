import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildIconTableSource, ICON_TABLE_FILE } from './generate-icon-table.ts';
import { ICON_NAMES } from './icon-names.ts';
import { ICON_TABLE } from './icon-table.generated.ts';

const webRoot = fileURLToPath(new URL('../../', import.meta.url));

test('the checked-in icon table is what the generator writes from lucide-static today', () => {
  assert.equal(
    readFileSync(ICON_TABLE_FILE, 'utf8'),
    buildIconTableSource(),
    'run: node --import tsx web/tolva/icons/generate-icon-table.ts',
  );
});

test('the table holds exactly one complete SVG of shapes for each of the 148 names', () => {
  assert.equal(ICON_NAMES.length, 148);
  assert.deepEqual([...ICON_TABLE.keys()].sort(), ICON_NAMES.map((name) => `svg_${name}`).sort());
  for (const [key, markup] of ICON_TABLE) {
    assert.match(
      markup,
      /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 24 24" aria-hidden="true"><g .*<\/g><\/svg>$/,
      key,
    );
    const tags = [...markup.matchAll(/<([a-z]+)\b/g)].map((m) => m[1]!);
    assert.deepEqual(
      tags.filter((t) => !['svg', 'g', 'path', 'circle', 'rect', 'line', 'polyline', 'polygon', 'ellipse'].includes(t)),
      [],
      key,
    );
    assert.doesNotMatch(markup, /\bon[a-z]+=|href|url\(|style=|<script/i, key);
  }
});

// The ways the web client names an icon: an icon or header-icon attribute, an icon or
// headerIcon member or property, and setAttribute('icon', …).
const ICON_USES = [
  /\b(?:header-icon|headerIcon|icon)\s*[:=]\s*(?:\$\{\s*)?['"`]([^'"`$]+)['"`]/g,
  /setAttribute\(\s*['"](?:header-)?icon['"]\s*,\s*['"`]([^'"`$]+)['"`]/g,
];

function iconNamesUsedIn(source: string): string[] {
  return ICON_USES.flatMap((pattern) => [...source.matchAll(pattern)].map((m) => m[1]!));
}

function* clientSources(dir: string): Generator<string> {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'node_modules') yield* clientSources(path);
    } else if (/\.(ts|html)$/.test(entry.name) && !entry.name.endsWith('.test.ts') && path !== ICON_TABLE_FILE) {
      yield path;
    }
  }
}

test('the scan finds icon names however the client writes them', () => {
  const snippet = [
    'html`<tolva-icon icon="close"></tolva-icon><tolva-modal header-icon=\'image\'>`',
    "const tool = { id: 'pen', icon: 'repeat_pen' };",
    'button.icon = \'undo\'; this.headerIcon = "info";',
    "html`<tolva-icon .icon=${'fx'}></tolva-icon>`",
    "el.setAttribute('icon', 'menu');",
    'html`<tolva-icon icon=${this.icon}></tolva-icon>`',
  ].join('\n');
  assert.deepEqual(iconNamesUsedIn(snippet).sort(), ['close', 'fx', 'image', 'info', 'menu', 'repeat_pen', 'undo']);
});

test('every icon name the web client uses has artwork', () => {
  const missing: string[] = [];
  for (const file of clientSources(webRoot)) {
    for (const name of iconNamesUsedIn(readFileSync(file, 'utf8'))) {
      if (!ICON_TABLE.has(`svg_${name}`)) missing.push(`${relative(webRoot, file)}: "${name}"`);
    }
  }
  assert.deepEqual(missing, []);
});
