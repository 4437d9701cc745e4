// Loads one of the WebAssembly kernels (an emscripten factory `<name>.mjs` beside its
// `<name>.wasm`) into a shared memory. In the page the .wasm is fetched and compiled while it
// streams, or from its bytes when the server does not answer with the WebAssembly media type;
// tests and tools hand in the bytes or an already compiled module. Each call makes a new
// instance: callers share one by keeping the promise (see `shareLoad`).
import { importModule } from '../kernel/module-import.ts';

export interface KernelMemoryPages {
  initial: number;
  maximum: number;
}

export interface KernelLoadOptions {
  // Folder of the module files; the page's default is its `tesk/wasm/` folder.
  baseUrl: string | URL;
  // The module's code, when the caller has it already; otherwise it is fetched.
  wasm?: BufferSource | WebAssembly.Module;
  // The shared memory to import; one is made with the module's page counts when absent.
  memory?: WebAssembly.Memory;
  fetch?: typeof fetch;
}

// The emscripten runtime as the bindings use it.
export interface EmscriptenKernel {
  _malloc(size: number): number;
  _free(pointer: number): void;
  [name: string]: unknown;
}

type ReceiveInstance = (instance: WebAssembly.Instance, module: WebAssembly.Module) => void;
type KernelFactory = (settings: Record<string, unknown>) => Promise<EmscriptenKernel>;

export function defaultWasmBase(): URL {
  return new URL('/tesk/wasm/', globalThis.location?.href ?? 'http://localhost/');
}

// "failed to fetch Wasm: 404 Not Found fetching 'http://…/x.wasm'"
export function fetchFailureText(status: number, statusText: string, url: string): string {
  return `failed to fetch Wasm: ${status} ${statusText} fetching '${url}'`;
}

async function instantiateFetched(
  url: string,
  imports: WebAssembly.Imports,
  fetcher: typeof fetch,
): Promise<WebAssembly.WebAssemblyInstantiatedSource> {
  const response = await fetcher(url);
  if (!response.ok) throw new Error(fetchFailureText(response.status, response.statusText, url));
  const type = response.headers.get('content-type') ?? '';
  if (type.split(';')[0]?.trim() === 'application/wasm') {
    return WebAssembly.instantiateStreaming(response, imports);
  }
  return WebAssembly.instantiate(await response.arrayBuffer(), imports);
}

async function instantiate(
  wasmUrl: string,
  options: KernelLoadOptions,
  imports: WebAssembly.Imports,
): Promise<{ instance: WebAssembly.Instance; module: WebAssembly.Module }> {
  const { wasm } = options;
  if (wasm instanceof WebAssembly.Module) {
    return { instance: await WebAssembly.instantiate(wasm, imports), module: wasm };
  }
  if (wasm) return WebAssembly.instantiate(wasm, imports);
  return instantiateFetched(wasmUrl, imports, options.fetch ?? fetch);
}

// A module of its own memory (pages null) gets none passed in; `settings` are handed to the
// module's factory as they are.
export async function loadKernel(
  name: string,
  pages: KernelMemoryPages,
  options: KernelLoadOptions,
): Promise<{ kernel: EmscriptenKernel; memory: WebAssembly.Memory }>;
export async function loadKernel(
  name: string,
  pages: null,
  options: KernelLoadOptions,
  settings: Record<string, unknown>,
): Promise<{ kernel: EmscriptenKernel; memory: null }>;
export async function loadKernel(
  name: string,
  pages: KernelMemoryPages | null,
  options: KernelLoadOptions,
  settings: Record<string, unknown> = {},
): Promise<{ kernel: EmscriptenKernel; memory: WebAssembly.Memory | null }> {
  const base = new URL(options.baseUrl);
  const factoryUrl = new URL(`${name}.mjs`, base).href;
  const wasmUrl = new URL(`${name}.wasm`, base).href;
  const memory = pages
    ? (options.memory ?? new WebAssembly.Memory({ initial: pages.initial, maximum: pages.maximum, shared: true }))
    : null;
  const { default: factory } = await importModule<{ default: KernelFactory }>(factoryUrl, (text) =>
    console.error(`[wasm-kernels] ${text}`),
  );
  let failInstantiation: (error: unknown) => void = () => {};
  const instantiationFailed = new Promise<never>((_, reject) => {
    failInstantiation = reject;
  });
  const ready = factory({
    ...settings,
    ...(memory ? { wasmMemory: memory } : {}),
    locateFile: (path: string) => new URL(path, base).href,
    instantiateWasm: (imports: WebAssembly.Imports, receive: ReceiveInstance) => {
      instantiate(wasmUrl, options, imports).then(
        ({ instance, module }) => receive(instance, module),
        (error: unknown) => failInstantiation(error),
      );
      return {};
    },
  });
  const kernel = await Promise.race([ready, instantiationFailed]);
  return { kernel, memory };
}

// One load shared by every caller: the first call starts it, later calls get the same
// promise; a failed load is forgotten so that a later call may try again.
export function shareLoad<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | undefined;
  return () => {
    pending ??= load().catch((error: unknown) => {
      pending = undefined;
      throw error;
    });
    return pending;
  };
}
