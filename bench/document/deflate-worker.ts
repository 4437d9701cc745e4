// The worker of bench/document/deflate.ts: deflates the bytes it is sent with each candidate,
// `runs` times, and answers each candidate's median time and compressed size.
import { deflateSync } from 'fflate';
import { DeflateEncoder, GzEncoder, Memory, initBundledOnce } from '@hazae41/foras';
import { Crc32 } from '../../web/tesk/workers/crc32.ts';
import { moduleLevel } from '../../web/tesk/workers/raw-deflate.ts';

await initBundledOnce();

// The module's raw deflate, or its gzip framing, which computes the data's CRC-32 inside.
function forasDeflate(bytes: Uint8Array, level: number, gzip = false): number {
  const encoder = gzip ? new GzEncoder(level) : new DeflateEncoder(level);
  const input = new Memory(bytes);
  encoder.write(input);
  input.free();
  const output = encoder.finish();
  const size = output.len();
  output.free();
  return size;
}

async function streamDeflate(bytes: Uint8Array): Promise<number> {
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return (await new Response(stream).arrayBuffer()).byteLength;
}

const candidates: Array<[string, (bytes: Uint8Array) => number | Promise<number>]> = [
  ...[1, 2, 3].map((level): [string, (bytes: Uint8Array) => number] => [
    `fflate ${level}`,
    (bytes) => deflateSync(bytes, { level: level as 1 | 2 | 3 }).length,
  ]),
  ...[1, 2, 3].map((level): [string, (bytes: Uint8Array) => number] => [
    `wasm ${level}`,
    (bytes) => forasDeflate(bytes, level),
  ]),
  ['stream (level 6)', streamDeflate],
  // Level 3 with the CRC-32 a ZIP entry needs: in script beside the raw deflate, or inside the
  // module through its gzip framing (what the save workers do).
  [
    'wasm 3 + crc (script)',
    (bytes) => {
      const crc = new Crc32();
      crc.update(bytes);
      return forasDeflate(bytes, 3);
    },
  ],
  ['wasm 3 + crc (gzip)', (bytes) => forasDeflate(bytes, 3, true)],
  // What the save workers run for a ZIP entry of level 3 (raw-deflate.ts, moduleLevel).
  ['saved (wasm 1 + crc)', (bytes) => forasDeflate(bytes, moduleLevel(3), true)],
];

onmessage = async (event: MessageEvent<{ bytes: Uint8Array; runs: number }>) => {
  const { bytes, runs } = event.data;
  const results: Array<{ name: string; ms: number; size: number }> = [];
  for (const [name, deflate] of candidates) {
    let size = await deflate(bytes);
    const times: number[] = [];
    for (let run = 0; run < runs; run++) {
      const start = performance.now();
      size = await deflate(bytes);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    results.push({ name, ms: times[Math.floor(runs / 2)]!, size });
  }
  postMessage(results);
};
postMessage('ready');
