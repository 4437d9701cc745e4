// The texts of the languages other than English reach the page one language at a time: the web
// build gathers each language's locale files (web/tesk/<plug-in>/locales/<code>.json) into one
// file tesk/i18n/<code>-<hash>.json of namespace to table and injects their paths as
// __TESK_LOCALE_URLS__. English stays in the manifests, so a page in English fetches nothing.
//
// At start the chosen language is fetched before the kernel starts and its tables go into the
// manifests, which the kernel registers as it activates each plug-in. A later switch fetches the
// language first and registers its tables with I18N@1, then the caller sets the locale.
import type { PluginManifest } from '../kernel/manifest.ts';
import { LOCALE_INFO } from './locales.ts';
import type { I18nService, TranslationTable } from './i18n-types.ts';

/** One language's tables, by namespace (the plug-in's manifest name). */
export type LocalePack = Readonly<Record<string, TranslationTable>>;

declare const __TESK_LOCALE_URLS__: Readonly<Record<string, string>>;

const languageName = (code: string) => LOCALE_INFO.find((info) => info.code === code)?.name ?? code;

/** The pack as fetched, checked to be namespace to flat table of texts. */
export function parseLocalePack(code: string, data: unknown): LocalePack {
  const isObject = (value: unknown): value is Record<string, unknown> =>
    typeof value === 'object' && value !== null && !Array.isArray(value);
  const wellFormed =
    isObject(data) &&
    Object.values(data).every((table) => isObject(table) && Object.values(table).every((t) => typeof t === 'string'));
  if (!wellFormed) throw new Error(`The texts for ${languageName(code)} are damaged: the file is not a set of tables.`);
  return data as LocalePack;
}

export type FetchLike = (url: string) => Promise<{ ok: boolean; status: number; json(): Promise<unknown> }>;

/** Fetches a language's pack from the build's file of it, with a sentence saying what failed. */
export function localePackFetcher(
  urls: Readonly<Record<string, string>>,
  fetcher: FetchLike,
  base: string,
): (code: string) => Promise<LocalePack> {
  return async (code) => {
    const path = urls[code];
    if (path === undefined) throw new Error(`This build carries no texts for ${languageName(code)}.`);
    let data: unknown;
    try {
      const response = await fetcher(new URL(path, base).href);
      if (!response.ok)
        throw new Error(`The texts for ${languageName(code)} could not be loaded (HTTP ${response.status}).`);
      data = await response.json();
    } catch (error) {
      if (error instanceof Error && error.message.startsWith('The texts for')) throw error;
      const reason = error instanceof Error ? error.message : String(error);
      throw new Error(`The texts for ${languageName(code)} could not be loaded: ${reason}.`, { cause: error });
    }
    return parseLocalePack(code, data);
  };
}

export class LocaleTables {
  private readonly loaded = new Set<string>(['en']);
  private readonly loading = new Map<string, Promise<void>>();

  constructor(private readonly fetchPack: (code: string) => Promise<LocalePack>) {}

  isLoaded(code: string): boolean {
    return this.loaded.has(code);
  }

  /** Before the kernel starts: each table goes into its plug-in's manifest. */
  preload(code: string, manifests: readonly PluginManifest[]): Promise<void> {
    return this.once(code, (pack) => {
      for (const manifest of manifests) {
        const table = pack[manifest.name];
        if (table !== undefined) (manifest.i18n ??= {})[code] = table;
      }
    });
  }

  /** Once the kernel runs: the language's tables are registered with the service (plug-ins
   *  activated later register English only, so nothing is registered twice). */
  ensure(code: string, i18n: I18nService): Promise<void> {
    return this.once(code, (pack) => {
      for (const [namespace, table] of Object.entries(pack)) i18n.registerCatalog(namespace, code, table);
    });
  }

  /** Fetches a language at most once at a time; a failure leaves it unloaded so it can be
   *  tried again. */
  private once(code: string, install: (pack: LocalePack) => void): Promise<void> {
    if (this.loaded.has(code)) return Promise.resolve();
    const pending = this.loading.get(code);
    if (pending) return pending;
    const load = this.fetchPack(code)
      .then((pack) => {
        install(pack);
        this.loaded.add(code);
      })
      .finally(() => this.loading.delete(code));
    this.loading.set(code, load);
    return load;
  }
}

/** The page's one set of locale tables, over the build's files. */
export const pageLocaleTables = new LocaleTables((code) =>
  localePackFetcher(
    typeof __TESK_LOCALE_URLS__ === 'undefined' ? {} : __TESK_LOCALE_URLS__,
    (url) => globalThis.fetch(url),
    globalThis.document?.baseURI ?? 'http://localhost/',
  )(code),
);
