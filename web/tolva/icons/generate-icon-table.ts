// Writes icon-table.generated.ts: one complete SVG per icon name, from the installed Material
// Symbols (960-unit grid, filled style) and Material Icons (24-unit) packages and the drawings
// of icon-sources.ts. Every element and attribute is checked against a short list of geometry,
// so the table holds nothing but shapes.
//   node --import tsx web/tolva/icons/generate-icon-table.ts
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { ICON_NAMES } from './icon-names.ts';
import { ICON_SOURCES, type IconNode, type IconSource } from './icon-sources.ts';

const here = fileURLToPath(new URL('.', import.meta.url));
export const ICON_TABLE_FILE = join(here, 'icon-table.generated.ts');
const NODE_MODULES = join(here, '..', '..', '..', 'node_modules');
export const SYMBOLS_DIR = join(NODE_MODULES, '@material-symbols', 'svg-400');
export const ICONS_DIR = join(NODE_MODULES, '@material-design-icons', 'svg');

const PATH_DATA = /^[0-9MmLlHhVvCcSsQqTtAaZz.,\s+\-eE]*$/;
const NUMBER = /^-?(\d+\.?\d*|\.\d+)$/;
const PAINT = /^(currentColor|none)$/;
const SHAPE_ATTRIBUTES: Readonly<Record<string, RegExp>> = {
  'fill-rule': /^(evenodd|nonzero)$/,
  fill: PAINT,
  stroke: PAINT,
  'stroke-width': NUMBER,
  'stroke-linecap': /^(round|butt|square)$/,
};
const ATTRIBUTES: Readonly<Record<string, Readonly<Record<string, RegExp>>>> = {
  path: { d: PATH_DATA, ...SHAPE_ATTRIBUTES },
  circle: { cx: NUMBER, cy: NUMBER, r: NUMBER, ...SHAPE_ATTRIBUTES },
  rect: { x: NUMBER, y: NUMBER, width: NUMBER, height: NUMBER, ...SHAPE_ATTRIBUTES },
};
const VIEW_BOX = /^-?[\d.]+ -?[\d.]+ [\d.]+ [\d.]+$/;

// The Material Icons format's transparent background square.
const BACKGROUND_24 = '<path d="M0 0h24v24H0z" fill="none"/>';
// The fill the Material Symbols files are published with; the element's colour rule replaces it.
const SYMBOLS_FILL = '#1f1f1f';

function nodeMarkup([tag, attributes]: IconNode, where: string): string {
  const allowed = ATTRIBUTES[tag];
  if (!allowed) throw new Error(`${where}: the element "${tag}" is not a shape the icon table may hold.`);
  const parts = Object.entries(attributes).map(([name, value]) => {
    const pattern = allowed[name];
    if (!pattern) throw new Error(`${where}: the attribute "${name}" of "${tag}" is not geometry.`);
    if (!pattern.test(value))
      throw new Error(`${where}: the value ${JSON.stringify(value)} of "${name}" is not geometry.`);
    return `${name}="${value}"`;
  });
  return `<${tag} ${parts.join(' ')}/>`;
}

// The view box and the path data of a published glyph file, which must hold paths only.
export function readGlyph(file: string, where: string): { viewBox: string; paths: string[] } {
  const text = readFileSync(file, 'utf8').trim();
  const viewBox = /^<svg [^>]*viewBox="([^"]+)"[^>]*>/.exec(text)?.[1];
  if (!viewBox || !VIEW_BOX.test(viewBox)) throw new Error(`${where}: ${file} has no usable view box.`);
  const body = text.replace(/^<svg [^>]*>/, '').replace(/<\/svg>$/, '');
  const paths = [...body.matchAll(/<path d="([^"]*)"\/>/g)].map((m) => m[1] ?? '');
  if (body.replace(/<path d="[^"]*"\/>/g, '') !== '' || paths.length === 0) {
    throw new Error(`${where}: ${file} holds more than plain paths.`);
  }
  for (const d of paths)
    if (!PATH_DATA.test(d)) throw new Error(`${where}: ${file} has path data that is not geometry.`);
  return { viewBox, paths };
}

const svgOpen = (viewBox: string, fill?: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${viewBox}"${fill ? ` fill="${fill}"` : ''} aria-hidden="true">`;

export function iconMarkup(
  source: IconSource,
  where: string,
  dirs = { symbols: SYMBOLS_DIR, icons: ICONS_DIR },
): string {
  if (source.set === 'symbols') {
    const glyph = readGlyph(join(dirs.symbols, 'outlined', `${source.glyph}-fill.svg`), where);
    if (glyph.viewBox !== '0 -960 960 960') throw new Error(`${where}: "${source.glyph}" is not on the 960-unit grid.`);
    const paths = glyph.paths.map((d) => `<path d="${d}"/>`);
    const extra = (source.extra ?? []).map((node) => nodeMarkup(node, where));
    return `${svgOpen(glyph.viewBox, source.plainFill ? undefined : SYMBOLS_FILL)}${[...paths, ...extra].join('')}</svg>`;
  }
  if (source.set === 'icons') {
    const glyph = readGlyph(join(dirs.icons, 'filled', `${source.glyph}.svg`), where);
    if (glyph.viewBox !== '0 0 24 24') throw new Error(`${where}: "${source.glyph}" is not on the 24-unit grid.`);
    return `${svgOpen(glyph.viewBox)}${BACKGROUND_24}${glyph.paths.map((d) => `<path d="${d}"/>`).join('')}</svg>`;
  }
  if (!VIEW_BOX.test(source.box)) throw new Error(`${where}: the box "${source.box}" is not a view box.`);
  return `${svgOpen(source.box)}${source.nodes.map((node) => nodeMarkup(node, where)).join('')}</svg>`;
}

function packageNotice(dir: string): { name: string; version: string; licence: string } {
  const info = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')) as { name: string; version: string };
  const licence = readFileSync(join(dir, 'LICENSE'), 'utf8').trim();
  if (licence.includes('*/')) throw new Error(`The ${info.name} licence text cannot be held in a comment.`);
  return { name: info.name, version: info.version, licence };
}

export function buildIconTableSource(dirs = { symbols: SYMBOLS_DIR, icons: ICONS_DIR }): string {
  const notices = [packageNotice(dirs.symbols), packageNotice(dirs.icons)];
  const entries = ICON_NAMES.map(
    (name) => `  ['svg_${name}', '${iconMarkup(ICON_SOURCES[name], `icon "${name}"`, dirs)}'],`,
  );
  const licenceBlocks = notices.map(
    (n) => `/*! Icon artwork from ${n.name} ${n.version}, under this licence:\n\n${n.licence}\n*/`,
  );
  return [
    '// Generated by web/tolva/icons/generate-icon-table.ts; do not edit. Regenerate with',
    '//   node --import tsx web/tolva/icons/generate-icon-table.ts',
    ...licenceBlocks,
    '',
    '// Each icon\'s complete SVG, keyed "svg_<name>".',
    'export const ICON_TABLE: ReadonlyMap<string, string> = new Map([',
    ...entries,
    ']);',
    '',
  ].join('\n');
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  writeFileSync(ICON_TABLE_FILE, buildIconTableSource());
  console.log(`icons: wrote ${ICON_TABLE_FILE}`);
}
