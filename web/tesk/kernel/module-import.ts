// Imports of the page's own modules that say what went wrong and try again. A module that
// fails to load is logged with its address and what the server answers for it now (status and
// content type), then imported again under a fresh address: the page's module map keeps a
// failed address failed for the page's life, so asking for the same address again would only
// repeat the failure. After the last try the failure is a ModuleLoadError naming the address.

export type ModuleLog = (text: string) => void;

/** A module of the page's own that did not load, after every try. */
export class ModuleLoadError extends Error {
  constructor(
    readonly address: string,
    readonly answer: string,
    readonly reason: string,
  ) {
    super(`The module ${address} did not load (${reason}); the server answers ${answer}.`);
    this.name = 'ModuleLoadError';
  }
}

export interface ModuleImportOptions {
  // Tries after the first; each under a fresh address.
  retries?: number;
  // The address failed already (the caller's own import of it): only fresh ones are tried.
  alreadyFailed?: boolean;
  // Milliseconds before each retry.
  retryDelayMs?: number;
  // The page's fetch, for the server's answer in the log.
  fetch?: typeof fetch;
  // The page's dynamic import; tests hand in their own.
  importer?: (address: string) => Promise<unknown>;
}

const DEFAULT_RETRIES = 2;
const DEFAULT_RETRY_DELAY_MS = 300;

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Fresh addresses are numbered across the page, so a later try (a view started again) never
// meets an address the module map holds failed.
let retrySerial = 0;

/** The address with a query parameter of its own, so the module map sees a new module. */
export function freshAddress(address: string): string {
  const url = new URL(address, globalThis.location?.href ?? 'http://localhost/');
  url.searchParams.set('tesk-retry', String(++retrySerial));
  return url.href;
}

/** What the server answers for the address now: "404 text/html", or why there is no answer. */
export async function serverAnswer(address: string, fetcher: typeof fetch = fetch): Promise<string> {
  try {
    const response = await fetcher(address, { cache: 'no-store' });
    const type = response.headers.get('content-type') ?? 'no content type';
    return `${response.status} ${type}`;
  } catch (error) {
    return `nothing (${reasonOf(error)})`;
  }
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Imports the module at `address`; on failure logs, retries under fresh addresses, and
 *  finally rejects with a ModuleLoadError. */
export async function importModule<T>(address: string, log: ModuleLog, options: ModuleImportOptions = {}): Promise<T> {
  const importer = options.importer ?? ((url: string) => import(/* @vite-ignore */ url));
  const retries = options.retries ?? DEFAULT_RETRIES;
  const delay = options.retryDelayMs ?? DEFAULT_RETRY_DELAY_MS;
  let tried = address;
  let answer = '';
  let reason = '';
  for (let attempt = options.alreadyFailed ? 1 : 0; attempt <= retries; attempt++) {
    if (attempt > 0) {
      await pause(delay);
      tried = freshAddress(address);
    }
    try {
      return (await importer(tried)) as T;
    } catch (error) {
      reason = reasonOf(error);
      answer = await serverAnswer(tried, options.fetch);
      const next = attempt < retries ? '; trying again' : '; giving up';
      log(`[modules] ${tried} failed to load (${reason}); the server answers ${answer}${next}.`);
    }
  }
  throw new ModuleLoadError(address, answer, reason);
}

/** The address the page fetched a plug-in's chunk from (tesk/chunks/<folder>-<hash>.js), as the
 *  page's resource timing recorded it; null when the page never asked for it. */
export function chunkAddress(folder: string, page: { performance?: Performance } = globalThis): string | null {
  const entries = page.performance?.getEntriesByType?.('resource') ?? [];
  const pattern = new RegExp(`/tesk/chunks/${folder.replace(/[^A-Za-z0-9-]/g, '')}-[A-Za-z0-9]+\\.js(\\?|$)`);
  for (const entry of entries) if (pattern.test(entry.name)) return entry.name.split('?')[0] ?? null;
  return null;
}

// How the engines word a dynamic import that failed: WebKit, Chromium, Firefox.
const IMPORT_FAILURE_TEXTS = [
  'Importing a module script failed',
  'Failed to fetch dynamically imported module',
  'error loading dynamically imported module',
];

/** True for a module of the page's own that did not load: a ModuleLoadError, or an engine's
 *  own failed-import error. */
export function isModuleLoadFailure(error: unknown): boolean {
  if (!(error instanceof Error)) return false;
  if (error.name === 'ModuleLoadError') return true;
  return IMPORT_FAILURE_TEXTS.some((text) => error.message.includes(text));
}
