import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildIconTableSource, ICON_TABLE_FILE } from './generate-icon-table.ts';
import { ICON_NAMES } from './icon-names.ts';
import { ICON_TABLE } from './icon-table.generated.ts';

const webRoot = fileURLToPath(new URL('../../', import.meta.url));

test('the checked-in icon table is what the generator writes from the icon packages today', () => {
  assert.equal(
    readFileSync(ICON_TABLE_FILE, 'utf8'),
    buildIconTableSource(),
    'run: node --import tsx web/tolva/icons/generate-icon-table.ts',
  );
});

test("the table keeps both packages' licences", () => {
  const text = readFileSync(ICON_TABLE_FILE, 'utf8');
  assert.match(
    text,
    /\/\*! Icon artwork from @material-symbols\/svg-400 [\d.]+, under this licence:\n\n\s*Apache License/,
  );
  assert.match(
    text,
    /\/\*! Icon artwork from @material-design-icons\/svg [\d.]+, under this licence:\n\n\s*Apache License/,
  );
});

const OWN_BOXES: Readonly<Record<string, string>> = {
  bool_difference: '0 0 128 144',
  bool_intersect: '0 0 128 144',
  bool_union: '0 0 128 144',
  bool_xor: '0 0 128 144',
  brush_hub: '0 0 22 16',
  brush_set: '0 0 22.73 21.65',
  eraser: '0 0 20 20',
  settings_brush: '0 0 20.4 19.97',
  discord: '0 0 126.644 96',
};

test('each of the 148 names has one complete SVG of shapes on its grid', () => {
  assert.equal(ICON_NAMES.length, 148);
  assert.deepEqual([...ICON_TABLE.keys()].sort(), ICON_NAMES.map((name) => `svg_${name}`).sort());
  const grids = { symbols: 0, icons: 0, own: 0 };
  for (const name of ICON_NAMES) {
    const markup = ICON_TABLE.get(`svg_${name}`)!;
    const viewBox = /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="([^"]+)"/.exec(markup)?.[1];
    const paths = (markup.match(/<path /g) ?? []).length;
    if (OWN_BOXES[name]) {
      grids.own++;
      assert.equal(viewBox, OWN_BOXES[name], name);
    } else if (viewBox === '0 -960 960 960') {
      grids.symbols++;
      assert.equal(paths, name === 'repeat_pen' ? 2 : 1, name);
      assert.equal(markup.includes('fill="#1f1f1f"'), name !== 'provenance', name);
    } else {
      grids.icons++;
      assert.equal(viewBox, '0 0 24 24', name);
      assert.ok(markup.includes('<path d="M0 0h24v24H0z" fill="none"/>'), `${name} keeps its transparent background`);
    }
    const tags = [...markup.matchAll(/<([a-z]+)\b/g)].map((m) => m[1]!);
    assert.deepEqual(
      tags.filter((t) => !['svg', 'path', 'circle', 'rect'].includes(t ?? '')),
      [],
      name,
    );
    assert.doesNotMatch(markup, /\bon[a-z]+=|href|url\(|style=|<script/i, name);
  }
  assert.deepEqual(grids, { symbols: 122, icons: 17, own: 9 });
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
