// The loader's fetch path: streaming compilation when the server names the WebAssembly media
// type, compiling the fetched bytes when it does not, and the failed fetch's sentence.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ImageFormatModule } from './image-format.ts';
import { builtWasm } from './testing.ts';

const wasmUrl = new URL('image_format_wasm.wasm', builtWasm).href;
const bytes = new Uint8Array(readFileSync(fileURLToPath(wasmUrl)));

// A server that answers every address with the module, under the given media type.
function serving(contentType: string, asked: string[]): typeof fetch {
  return async (input) => {
    asked.push(String(input));
    return new Response(bytes, { headers: { 'content-type': contentType } });
  };
}

test('the module loads whether or not the server names the WebAssembly media type', async () => {
  for (const contentType of ['application/wasm', 'application/octet-stream', 'text/plain; charset=utf-8']) {
    const asked: string[] = [];
    const codecs = await ImageFormatModule.load({ baseUrl: builtWasm, fetch: serving(contentType, asked) });
    assert.deepEqual(asked, [wasmUrl], contentType);
    const bmp = codecs.encodeBmp(Uint8Array.of(1, 2, 3), 1, 1, 3);
    assert.deepEqual([...codecs.decodeBmp(bmp).data], [1, 2, 3], contentType);
  }
});

test('a failed fetch is refused with its status and address', async () => {
  const missing: typeof fetch = async () => new Response('gone', { status: 404, statusText: 'Not Found' });
  await assert.rejects(ImageFormatModule.load({ baseUrl: builtWasm, fetch: missing }), {
    message: `failed to fetch Wasm: 404 Not Found fetching '${wasmUrl}'`,
  });
});
