// Every command a plug-in declares or builds shows its title, tooltip and category through the
// plug-in's English table, so the palette can show them in each language: a command whose text has
// no key, or a key whose English differs from the text, fails here. The command lists are found by
// looking, so a new command plug-in is checked without being named: the actions each manifest
// contributes, and each `<folder>/*-commands.ts` beside a manifest with its exported
// `…CommandDefs` functions, which only build the definitions (their dependencies are used when a
// command runs, so empty ones do here).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import type { PluginManifest } from '../kernel/manifest.ts';
import type { CommandDef } from '../system-command-registry/api.ts';

const webTesk = fileURLToPath(new URL('..', import.meta.url));

interface CommandSource {
  readonly folder: string;
  readonly builder: string;
  readonly english: Record<string, string>;
  readonly commands: CommandDef[];
}

async function commandSources(): Promise<CommandSource[]> {
  const sources: CommandSource[] = [];
  for (const folder of readdirSync(webTesk).sort()) {
    const dir = join(webTesk, folder);
    if (!existsSync(join(dir, 'manifest.ts'))) continue;
    const { manifest } = (await import(pathToFileURL(join(dir, 'manifest.ts')).href)) as { manifest?: PluginManifest };
    if (manifest === undefined) continue; // the kernel's own manifest types
    const english = manifest.i18n?.en ?? {};
    const declared = (manifest.contributes?.actions ?? []) as CommandDef[];
    if (declared.length > 0) sources.push({ folder, builder: 'manifest', english, commands: declared });
    const files = readdirSync(dir).filter((file) => file.endsWith('-commands.ts'));
    for (const file of files) {
      const module = (await import(pathToFileURL(join(dir, file)).href)) as Record<string, unknown>;
      for (const [builder, build] of Object.entries(module)) {
        if (!builder.endsWith('CommandDefs') || typeof build !== 'function') continue;
        const commands = (build as (...deps: object[]) => CommandDef[])({}, {}, {});
        sources.push({ folder, builder, english, commands });
      }
    }
  }
  return sources;
}

const TEXTS = [
  ['title', 'titleKey'],
  ['tooltip', 'tooltipKey'],
  ['category', 'categoryKey'],
] as const;

/** One line per text of a command that the palette could not translate. */
function untranslatable({ folder, english, commands }: CommandSource): string[] {
  const faults: string[] = [];
  for (const command of commands)
    for (const [field, keyField] of TEXTS) {
      const text = command[field];
      if (text === undefined) continue;
      const key = command[keyField];
      const where = `${folder} ${command.id} ${field}`;
      if (key === undefined) faults.push(`${where} "${text}" has no ${keyField}`);
      else if (!(key in english)) faults.push(`${where}: ${key} is not in the English table`);
      else if (english[key] !== text) faults.push(`${where}: ${key} is "${english[key]}" in English, not "${text}"`);
    }
  return faults;
}

test('the command lists are found: manifests that declare actions and plug-ins that build them', async () => {
  const sources = await commandSources();
  const folders = new Set(sources.map((source) => source.folder));
  for (const folder of [
    'ui-command-palette',
    'action-tesk-canvas',
    'action-tesk-chart',
    'action-tesk-file',
    'action-tesk-yarn',
  ])
    assert.ok(folders.has(folder), `${folder} has no command list found`);
  for (const source of sources) assert.ok(source.commands.length > 0, `${source.builder} built no command`);
});

test('every command title, tooltip and category has a key whose English is the same text', async () => {
  const faults = (await commandSources()).flatMap(untranslatable);
  assert.deepEqual(faults, []);
});

test('a text without a key, with an unknown key or with different English is named', () => {
  const faults = untranslatable({
    folder: 'fixture',
    builder: 'fixtureCommandDefs',
    english: { 'f.save.title': 'Save', 'f.category': 'File' },
    commands: [
      { id: 'f.save', title: 'Save', titleKey: 'f.save.title', category: 'File', categoryKey: 'f.category' },
      { id: 'f.open', title: 'Open', tooltip: 'Open a file', tooltipKey: 'f.open.tooltip' },
      { id: 'f.close', title: 'Close', titleKey: 'f.save.title' },
    ] as CommandDef[],
  });
  assert.deepEqual(faults, [
    'fixture f.open title "Open" has no titleKey',
    'fixture f.open tooltip: f.open.tooltip is not in the English table',
    'fixture f.close title: f.save.title is "Save" in English, not "Close"',
  ]);
});
