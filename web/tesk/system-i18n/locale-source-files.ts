// The texts of the languages other than English as they sit in the source tree: each plug-in
// folder with tables keeps one file per locale, <folder>/locales/<code>.json, a flat object of
// key to text, beside the manifest whose English table holds the same keys. Node only: the
// parity test and the web build read them; the page fetches them gathered by locale.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import type { PluginManifest } from '../kernel/manifest.ts';
import { KNOWN_LOCALES } from './locales.ts';
import type { TranslationTable } from './i18n-types.ts';

export interface PluginTables {
  folder: string;
  name: string;
  /** English from the manifest, the other locales from the folder's files. */
  i18n: Record<string, TranslationTable>;
}

/** The file's table; throws a sentence naming the file when it is not a flat object of texts. */
export function readLocaleFile(path: string): TranslationTable {
  let data: unknown;
  try {
    data = JSON.parse(readFileSync(path, 'utf8'));
  } catch (error) {
    throw new Error(`${path} is not valid JSON: ${(error as Error).message}`, { cause: error });
  }
  if (typeof data !== 'object' || data === null || Array.isArray(data))
    throw new Error(`${path} must hold one object of key to text.`);
  for (const [key, text] of Object.entries(data))
    if (typeof text !== 'string') throw new Error(`${path}: the value of "${key}" is not a text.`);
  return data as TranslationTable;
}

/** The locale files of one folder, by locale code; a file for a code outside the known
 *  locales is refused, so a misspelt name cannot hide a language's texts. */
export function readLocaleFolder(folder: string): Record<string, TranslationTable> {
  const dir = join(folder, 'locales');
  const tables: Record<string, TranslationTable> = {};
  if (!existsSync(dir)) return tables;
  for (const file of readdirSync(dir).sort()) {
    const code = file.replace(/\.json$/, '');
    if (!file.endsWith('.json') || code === 'en' || !KNOWN_LOCALES.includes(code))
      throw new Error(`${join(dir, file)} is not a locale file: names are <code>.json for a locale other than en.`);
    tables[code] = readLocaleFile(join(dir, file));
  }
  return tables;
}

/** Every plug-in folder under `root` (web/tesk) with a locales/ folder, with its manifest's
 *  name and all its tables. */
export async function readPluginTables(root: string): Promise<PluginTables[]> {
  const result: PluginTables[] = [];
  for (const folder of readdirSync(root).sort()) {
    const path = join(root, folder);
    if (!existsSync(join(path, 'locales'))) continue;
    const { manifest } = (await import(pathToFileURL(join(path, 'manifest.ts')).href)) as { manifest: PluginManifest };
    result.push({ folder, name: manifest.name, i18n: { en: manifest.i18n?.en ?? {}, ...readLocaleFolder(path) } });
  }
  return result;
}

/** One language's glossary (web/tesk/i18n-glossary/<code>.json): the words the recurring
 *  knitting terms take in every plug-in, the English texts the language keeps as they are,
 *  and whether its texts are complete (from then on a missing text fails the parity test). */
export interface Glossary {
  complete: boolean;
  terms: Record<string, string>;
  kept: string[];
}

export function readGlossary(path: string): Glossary {
  const data = JSON.parse(readFileSync(path, 'utf8')) as Partial<Glossary>;
  const texts = (value: unknown) =>
    typeof value === 'object' && value !== null && Object.values(value).every((text) => typeof text === 'string');
  if (typeof data.complete !== 'boolean' || !texts(data.terms) || !Array.isArray(data.kept) || !texts(data.kept))
    throw new Error(
      `${path} must hold "complete" (true or false), "terms" (term to text) and "kept" (a list of texts).`,
    );
  return data as Glossary;
}
