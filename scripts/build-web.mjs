// Builds the web client into build/webroot: the start page, the bundled scripts, the static
// assets and the WebAssembly modules from build/wasm.
//
//   node scripts/build-web.mjs [--outdir DIR] [--entry OUT=IN]... [--languages CODE,...]
// --outdir builds into another folder (page tests build their own pages that way); --entry
// replaces the source of the bundle OUT (e.g. tesk/main=web/e2e/fixtures/failing-main.ts);
// --languages carries only those languages' texts besides English (benches compare a page
// carrying English only with the full one).
import { build } from 'esbuild';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { faviconIco } from './favicon.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
// The application's version, shown by the info tab.
const appVersion = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;
const { values: options } = parseArgs({
  options: { outdir: { type: 'string' }, entry: { type: 'string', multiple: true }, languages: { type: 'string' } },
});
const webroot = options.outdir ? resolve(options.outdir) : join(root, 'build', 'webroot');
const wasmOut = join(root, 'build', 'wasm');
const replacedEntries = new Map(
  (options.entry ?? []).map((spec) => {
    const [out, source] = spec.split('=');
    if (!out || !source) throw new Error(`--entry takes OUT=IN, got ${spec}`);
    return [out, source];
  }),
);

rmSync(webroot, { recursive: true, force: true });
mkdirSync(webroot, { recursive: true });

cpSync(join(root, 'web', 'index.html'), join(webroot, 'index.html'));
if (existsSync(join(root, 'web', 'assets'))) {
  cpSync(join(root, 'web', 'assets'), join(webroot, 'assets'), { recursive: true });
}
mkdirSync(join(webroot, 'assets'), { recursive: true });
writeFileSync(join(webroot, 'assets', 'favicon.ico'), faviconIco());
// The display faces named by assets/font-frontend/harvel-import.css, with their licence.
const displayFace = join(root, 'node_modules', '@fontsource', 'playfair-display');
const fontFolder = join(webroot, 'assets', 'font-frontend');
mkdirSync(fontFolder, { recursive: true });
cpSync(
  join(displayFace, 'files', 'playfair-display-latin-400-normal.woff2'),
  join(fontFolder, 'harvel-display-regular.woff2'),
);
cpSync(
  join(displayFace, 'files', 'playfair-display-latin-700-normal.woff2'),
  join(fontFolder, 'harvel-display-bold.woff2'),
);
cpSync(join(displayFace, 'LICENSE'), join(fontFolder, 'LICENSE'));

// The chart export's label font (Debian's fonts-roboto-unhinted) and font subsetter (npm
// harfbuzzjs), next to the main script under the names the export asks for, with licences.
const exportAssets = [
  ['/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf', 'roboto-400-normal.ttf'],
  ['/usr/share/doc/fonts-roboto-unhinted/copyright', 'roboto-400-normal.LICENSE'],
  [join(root, 'node_modules', 'harfbuzzjs', 'dist', 'harfbuzz-subset.wasm'), 'hb-subset.wasm'],
  [join(root, 'node_modules', 'harfbuzzjs', 'LICENSE'), 'hb-subset.LICENSE'],
];
mkdirSync(join(webroot, 'tesk'), { recursive: true });
for (const [source, name] of exportAssets) {
  if (!existsSync(source)) throw new Error(`web: ${source} is missing (run scripts/setup)`);
  cpSync(source, join(webroot, 'tesk', name));
}

// The archive workers and the instructions parser's: module workers, each one file
// assets/<name>-<hash>.js, built
// before the page's bundles, which find them through __TESK_WORKER_URLS__ (web/tesk/workers/
// worker-urls.ts).
const workerEntries = ['zip-save-worker', 'zip-unzip-worker', 'gzip-compression-worker', 'instructions-parse-worker'];
const workerBuild = await build({
  entryPoints: workerEntries.map((name) => join(root, 'web', 'tesk', 'workers', `${name}.ts`)),
  outdir: webroot,
  entryNames: 'assets/[name]-[hash]',
  bundle: true,
  format: 'esm',
  target: 'es2022',
  sourcemap: true,
  metafile: true,
  minify: process.env.TESK_MINIFY === '1',
  logLevel: 'warning',
});
const workerUrls = {};
for (const [output, meta] of Object.entries(workerBuild.metafile.outputs)) {
  const name = meta.entryPoint?.match(/([^/]+)\.ts$/)?.[1];
  if (name && workerEntries.includes(name)) workerUrls[name] = relative(webroot, resolve(output));
}

// The texts of the languages other than English: each plug-in folder keeps one file per locale
// (web/tesk/<folder>/locales/<code>.json); each language becomes one file
// tesk/i18n/<code>-<hash>.json of manifest name to table, which the page fetches only when it
// shows that language. The page finds them through __TESK_LOCALE_URLS__
// (web/tesk/system-i18n/locale-tables.ts). English stays in the manifests.
const bundleFacts = await bundleListFacts();
const carried = options.languages === undefined ? null : new Set(options.languages.split(','));
const localeUrls = gatherLocaleFiles(bundleFacts.namespaces);

/** Writes each language's gathered file and returns code -> path under the webroot. */
function gatherLocaleFiles(namespaces) {
  const packs = new Map();
  for (const [folder, name] of namespaces) {
    const dir = join(root, 'web', 'tesk', folder, 'locales');
    if (!existsSync(dir)) continue;
    for (const file of readdirSync(dir).sort()) {
      const code = file.replace(/\.json$/, '');
      if (carried !== null && !carried.has(code)) continue;
      const table = JSON.parse(readFileSync(join(dir, file), 'utf8'));
      if (!packs.has(code)) packs.set(code, {});
      if (Object.keys(table).length > 0) packs.get(code)[name] = table;
    }
  }
  const urls = {};
  mkdirSync(join(webroot, 'tesk', 'i18n'), { recursive: true });
  for (const [code, pack] of packs) {
    const text = JSON.stringify(pack);
    const hash = createHash('sha256').update(text).digest('hex').slice(0, 8).toUpperCase();
    urls[code] = `tesk/i18n/${code}-${hash}.json`;
    writeFileSync(join(webroot, urls[code]), text);
  }
  return urls;
}

// Script bundles: each entry becomes build/webroot/<out>.js. The entry module loads the main
// bundle by its address (tesk/main.js), so the two stay separate bundles; code both use goes
// into shared chunks. The code of the plug-ins the kernel activates at start (those without
// activation triggers) is one chunk, tesk/chunks/start-plugins-<hash>.js: the bundle list's
// loaders of those plug-ins take their module from it, so the start fetches and evaluates one
// file instead of one per plug-in and one per set of plug-ins sharing code. Every other
// plug-in's code (its index.ts, imported by its loader) stays a chunk of its own in
// tesk/chunks/, named after its folder, which the page fetches only when the kernel activates
// the plug-in.
const entries = [
  { in: 'web/tesk/index.ts', out: 'tesk/index' },
  { in: 'web/tesk/main.ts', out: 'tesk/main' },
]
  .map((e) => ({ ...e, in: replacedEntries.get(e.out) ?? e.in }))
  .filter((e) => existsSync(join(root, e.in)));
let scriptsMeta = null;
if (entries.length > 0) {
  const result = await build({
    entryPoints: entries.map((e) => ({ in: join(root, e.in), out: e.out })),
    outdir: webroot,
    chunkNames: 'tesk/chunks/[name]-[hash]',
    bundle: true,
    format: 'esm',
    splitting: true,
    target: 'es2022',
    define: {
      __TESK_WORKER_URLS__: JSON.stringify(workerUrls),
      __TESK_LOCALE_URLS__: JSON.stringify(localeUrls),
      __TESK_APP_VERSION__: JSON.stringify(appVersion),
    },
    sourcemap: true,
    metafile: true,
    absWorkingDir: root,
    minify: process.env.TESK_MINIFY === '1',
    logLevel: 'warning',
    plugins: [startPluginsChunk(bundleFacts.eager), dialogsChunk()],
  });
  scriptsMeta = result.metafile;
}

// The start page names every script the start needs, so the browser fetches them in one wave
// rather than one level of imports after another: the entry module and the main bundle with
// their static imports, and the chunk of the plug-ins the kernel activates at start with its
// own (when the main bundle uses the bundle list). The links only fetch and compile; nothing
// runs before the entry module imports it.
if (scriptsMeta !== null) {
  const page = join(webroot, 'index.html');
  const links = startScripts(scriptsMeta)
    .map((path) => `<link rel="modulepreload" href="./${path}">`)
    .join('\n');
  const html = readFileSync(page, 'utf8');
  const entryTag = '<script type="module" src="./tesk/index.js"></script>';
  if (!html.includes(entryTag)) throw new Error(`web: index.html lacks ${entryTag}`);
  writeFileSync(page, html.replace(entryTag, `${links}\n${entryTag}`));
}

/**
 * The esbuild plug-in that gathers the start's plug-in code into one chunk: a module
 * `tesk-start-plugins` re-exports each eager plug-in's module, and in bundle-list.ts each of
 * those plug-ins' loaders becomes `import('tesk-start-plugins')` picking its module. The
 * other loaders are left as they are.
 */
function startPluginsChunk(eagerFolders) {
  const folders = [...eagerFolders].sort();
  const exportName = (folder) => `plugin_${folder.replace(/[^A-Za-z0-9]/g, '_')}`;
  const bundleList = join(root, 'web', 'tesk', 'bundle-list.ts');
  return {
    name: 'start-plugins-chunk',
    setup(b) {
      b.onResolve({ filter: /^tesk-start-plugins$/ }, () => ({ path: 'start-plugins', namespace: 'tesk-start' }));
      b.onLoad({ filter: /.*/, namespace: 'tesk-start' }, () => ({
        contents: folders.map((f) => `export * as ${exportName(f)} from './${f}/index.ts';`).join('\n'),
        resolveDir: join(root, 'web', 'tesk'),
        loader: 'ts',
      }));
      b.onLoad({ filter: /bundle-list\.ts$/ }, (args) => {
        if (resolve(args.path) !== bundleList) return undefined;
        let replaced = 0;
        const contents = readFileSync(bundleList, 'utf8').replace(
          /load: \(\) => import\('\.\/([^/']+)\/index\.ts'\)/g,
          (line, folder) => {
            if (!eagerFolders.has(folder)) return line;
            replaced++;
            return `load: () => import('tesk-start-plugins').then((start) => start.${exportName(folder)})`;
          },
        );
        if (replaced !== folders.length)
          throw new Error(`web: bundle-list.ts has ${replaced} loaders of the ${folders.length} start plug-ins`);
        return { contents, loader: 'ts' };
      });
    },
  };
}

/**
 * The esbuild plug-in that gathers the dialogs' element code into one chunk fetched when the
 * first dialog opens: a dialog plug-in (an index.ts calling createModalPlugin) imports its
 * element modules with `import('./<module>.ts')`; each such import becomes
 * `import('tesk-dialogs')` picking that module from a module that re-exports them all. One
 * lazy chunk rather than one per dialog keeps the start's shared code in one chunk too, so
 * the start does not fetch a dozen small chunks more. (A dialog shown at every start imports
 * its element statically and stays in the start's code.)
 */
function dialogsChunk() {
  const pluginFolder = join(root, 'web', 'tesk');
  const importPattern = /import\('\.\/([^/']+)\.ts'\)/g;
  const dialogs = [];
  for (const folder of readdirSync(pluginFolder).sort()) {
    const index = join(pluginFolder, folder, 'index.ts');
    if (!existsSync(index)) continue;
    const text = readFileSync(index, 'utf8');
    if (!text.includes('createModalPlugin(')) continue;
    for (const [, module] of text.matchAll(importPattern)) dialogs.push({ folder, module, index });
  }
  if (dialogs.length === 0) throw new Error('web: no dialog plug-in imports its element code');
  const exportName = ({ folder, module }) => `dialog_${`${folder}_${module}`.replace(/[^A-Za-z0-9]/g, '_')}`;
  const indexes = new Set(dialogs.map((d) => d.index));
  return {
    name: 'dialogs-chunk',
    setup(b) {
      b.onResolve({ filter: /^tesk-dialogs$/ }, () => ({ path: 'dialogs', namespace: 'tesk-dialogs' }));
      b.onLoad({ filter: /.*/, namespace: 'tesk-dialogs' }, () => ({
        contents: dialogs.map((d) => `export * as ${exportName(d)} from './${d.folder}/${d.module}.ts';`).join('\n'),
        resolveDir: pluginFolder,
        loader: 'ts',
      }));
      b.onLoad({ filter: /index\.ts$/ }, (args) => {
        const index = resolve(args.path);
        if (!indexes.has(index)) return undefined;
        const folder = index.split('/').at(-2);
        const contents = readFileSync(index, 'utf8').replace(
          importPattern,
          (_, module) => `import('tesk-dialogs').then((dialogs) => dialogs.${exportName({ folder, module })})`,
        );
        return { contents, loader: 'ts' };
      });
    },
  };
}

/** From the bundle list's manifests (their code is left out: only the data is evaluated): the
 *  folders of the plug-ins activated at start, and each folder's manifest name. */
async function bundleListFacts() {
  const result = await build({
    stdin: {
      contents: `import { APPLICATION_BUNDLES } from './web/tesk/bundle-list.ts';
        const folder = (b) => String(b.load).match(/\\.\\/([^/]+)\\/index\\.ts/)?.[1];
        export const eager = APPLICATION_BUNDLES.filter((b) => !(b.manifest.activationTriggers?.length > 0)).map(folder);
        export const namespaces = APPLICATION_BUNDLES.map((b) => [folder(b), b.manifest.name]);`,
      resolveDir: root,
      loader: 'ts',
    },
    bundle: true,
    write: false,
    format: 'esm',
    platform: 'neutral',
    target: 'es2022',
    define: { __TESK_WORKER_URLS__: '{}', __TESK_LOCALE_URLS__: '{}', __TESK_APP_VERSION__: '""' },
    plugins: [
      {
        name: 'plug-in-code-stays-out',
        setup(b) {
          b.onResolve({ filter: /\/index\.ts$/ }, (args) =>
            args.kind === 'dynamic-import' ? { path: args.path, external: true } : undefined,
          );
        },
      },
    ],
    logLevel: 'warning',
  });
  const code = result.outputFiles[0].text;
  const { eager, namespaces } = await import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
  if (namespaces.some(([folder]) => folder === undefined))
    throw new Error('web: a bundle-list loader names no plug-in folder');
  return { eager: new Set(eager), namespaces };
}

/** The start's scripts (paths under the webroot), the entry module's first. */
function startScripts(meta) {
  const outputs = meta.outputs;
  const key = (path) => relative(root, join(webroot, path));
  const roots = ['tesk/index.js', 'tesk/main.js'].filter((path) => outputs[key(path)] !== undefined);
  for (const [output, info] of Object.entries(outputs)) {
    if (info.entryPoint === 'tesk-start:start-plugins') roots.push(relative(webroot, resolve(root, output)));
  }
  const seen = new Set();
  const visit = (path) => {
    if (seen.has(path)) return;
    seen.add(path);
    for (const imported of outputs[key(path)]?.imports ?? []) {
      if (imported.kind === 'import-statement' && !imported.external)
        visit(relative(webroot, resolve(root, imported.path)));
    }
  };
  roots.forEach(visit);
  return [...seen];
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
