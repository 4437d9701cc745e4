// The WebAssembly deflate module's set-up, for the archive workers' scripts. Its package hands
// the module over as a data address and fetches it; the desktop's web engine resolves such a
// fetch through its network process, which at the app's start is busy serving the page: the
// fetch took 50-215 ms there, against 4-8 ms to compile the module. So while the package sets
// its module up, a base64 data address is decoded here, in the worker, and nothing else is
// fetched differently.
import { initBundledOnce } from '@hazae41/foras';

export async function initDeflateModule(): Promise<void> {
  const fetched = globalThis.fetch;
  globalThis.fetch = ((input: RequestInfo | URL, init?: RequestInit) =>
    typeof input === 'string' && input.startsWith('data:') && input.slice(0, input.indexOf(',')).endsWith(';base64')
      ? Promise.resolve(decodedDataAddress(input))
      : fetched(input, init)) as typeof fetch;
  try {
    await initBundledOnce();
  } finally {
    globalThis.fetch = fetched;
  }
}

/** The bytes of a base64 data address, as a response of its type. */
export function decodedDataAddress(address: string): Response {
  const comma = address.indexOf(',');
  const type = address.slice('data:'.length, comma).split(';')[0] || 'text/plain';
  const binary = atob(address.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Response(bytes, { headers: { 'Content-Type': type } });
}
