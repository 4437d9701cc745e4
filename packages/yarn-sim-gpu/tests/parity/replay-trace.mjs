// Test-only: replays a trace written by write_trace on another WebGPU implementation and
// compares every read with the one the trace recorded: positions and orientations within
// 1e-4 of the scene's extent, contact counters equal. With --timing it also prints each
// chunk's milliseconds (bench/engine-sim uses it).
//
// The replay runs in Debian's headless Chromium (Dawn over SwiftShader), the WebGPU the page
// meets; with --node, in Node on npm `webgpu` (Dawn as a Node module) over SwiftShader, whose
// Vulkan driver is the one that Dawn accepts here (lavapipe lacks the dynamic indexing of
// uniform arrays it requires).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

// Runs inside the page: everything it needs is in its arguments.
async function replay({ trace, tolerance }) {
  // Chunk timings: from the first submission after a read to the last read of the next group.
  const chunks = [];
  let chunkStart = null;
  const bytesOf = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const adapter = await navigator.gpu.requestAdapter();
  if (!adapter) return { reads: 0, failures: ['no WebGPU adapter'] };
  const device = await adapter.requestDevice({
    requiredLimits: { maxStorageBufferBindingSize: 134217728, maxBufferSize: 268435456 },
  });
  const failures = [];
  device.addEventListener('uncapturederror', (e) => failures.push(`WebGPU error: ${e.error.message}`));
  const objects = new Map();
  const labels = new Map();
  const kindOf = ['uniform', 'storage', 'read-only-storage'];
  let reads = 0;
  for (const event of trace.events) {
    switch (event.op) {
      case 'buffer': {
        const buffer = device.createBuffer({
          label: event.label,
          size: event.size,
          usage: event.usage,
          mappedAtCreation: event.contents !== null,
        });
        if (event.contents !== null) {
          new Uint8Array(buffer.getMappedRange()).set(bytesOf(event.contents));
          buffer.unmap();
        }
        objects.set(event.id, buffer);
        labels.set(event.id, event.label);
        break;
      }
      case 'layout':
        objects.set(
          event.id,
          device.createBindGroupLayout({
            label: event.label,
            entries: event.kinds.map((kind, binding) => ({
              binding,
              visibility: GPUShaderStage.COMPUTE,
              buffer: { type: kindOf[kind] },
            })),
          }),
        );
        break;
      case 'group':
        objects.set(
          event.id,
          device.createBindGroup({
            label: event.label,
            layout: objects.get(event.layout),
            entries: event.buffers.map((id, binding) => ({ binding, resource: { buffer: objects.get(id) } })),
          }),
        );
        break;
      case 'pipeline':
        objects.set(
          event.id,
          device.createComputePipeline({
            label: event.label,
            layout: device.createPipelineLayout({ bindGroupLayouts: event.layouts.map((id) => objects.get(id)) }),
            compute: {
              module: device.createShaderModule({ label: event.label, code: event.wgsl }),
              entryPoint: 'main',
            },
          }),
        );
        break;
      case 'write':
        device.queue.writeBuffer(objects.get(event.buffer), event.offset, bytesOf(event.data));
        break;
      case 'submit': {
        chunkStart ??= performance.now();
        // Consecutive dispatches share a pass; a copy ends it.
        const encoder = device.createCommandEncoder();
        let pass = null;
        for (const command of event.commands) {
          if (command.copy) {
            pass?.end();
            pass = null;
            const [source, sourceOffset, target, targetOffset, size] = command.copy;
            encoder.copyBufferToBuffer(objects.get(source), sourceOffset, objects.get(target), targetOffset, size);
            continue;
          }
          pass ??= encoder.beginComputePass();
          pass.setPipeline(objects.get(command.dispatch));
          command.groups.forEach((id, index) => pass.setBindGroup(index, objects.get(id)));
          pass.dispatchWorkgroups(command.x);
        }
        pass?.end();
        device.queue.submit([encoder.finish()]);
        break;
      }
      case 'read': {
        const buffer = objects.get(event.buffer);
        await buffer.mapAsync(GPUMapMode.READ, 0, event.length);
        const got = new Uint8Array(buffer.getMappedRange(0, event.length).slice(0));
        buffer.unmap();
        if (chunkStart !== null) chunks.push(performance.now() - chunkStart);
        chunkStart = null;
        const want = bytesOf(event.data);
        const label = labels.get(event.buffer);
        reads += 1;
        const where = `read ${reads} ${label}`;
        if (label === 'stagingCols') {
          const a = new Uint32Array(got.buffer);
          const b = new Uint32Array(want.buffer);
          b.forEach((value, i) => {
            if (a[i] !== value) failures.push(`${where}[${i}]: ${a[i]} here, ${value} in the trace`);
          });
        } else {
          const a = new Float32Array(got.buffer);
          const b = new Float32Array(want.buffer);
          b.forEach((value, i) => {
            if (!(Math.abs(a[i] - value) <= tolerance))
              failures.push(`${where}[${i}]: ${a[i]} here, ${value} in the trace`);
          });
        }
        break;
      }
      default:
        failures.push(`unknown event ${event.op}`);
    }
  }
  return { reads, failures, chunks };
}

const trace = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const tolerance = 1e-4 * trace.extent;

async function replayInChromium() {
  const folder = mkdtempSync(join(tmpdir(), 'replay-trace-'));
  const page_file = join(folder, 'replay.html');
  writeFileSync(page_file, '<!doctype html><title>replay</title>\n');
  const browser = await chromium.launch({
    executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu-sandbox',
      '--enable-unsafe-webgpu',
      '--enable-features=Vulkan',
      '--use-angle=swiftshader',
    ],
  });
  try {
    const page = await browser.newPage();
    // A file page is a secure context, which WebGPU needs.
    await page.goto(pathToFileURL(page_file).href);
    return await page.evaluate(replay, { trace, tolerance });
  } finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

// The page's globals from npm `webgpu`; the driver is chosen before the module loads.
async function replayInNode() {
  process.env.VK_ICD_FILENAMES ??= '/usr/lib/chromium/vk_swiftshader_icd.json';
  const { create, globals } = await import('webgpu');
  Object.assign(globalThis, globals);
  globalThis.navigator = { gpu: create([]) };
  return replay({ trace, tolerance });
}

const outcome = process.argv.includes('--node') ? await replayInNode() : await replayInChromium();
for (const failure of outcome.failures.slice(0, 20)) console.error(failure);
// With --timing: each chunk's milliseconds, from its first submission to its first read.
if (process.argv.includes('--timing')) {
  console.log(`replay-trace chunk ms: ${outcome.chunks.map((ms) => ms.toFixed(1)).join(' ')}`);
}
console.log(`replay-trace: ${outcome.reads} reads compared, ${outcome.failures.length} differences`);
process.exit(outcome.failures.length === 0 && outcome.reads > 0 ? 0 : 1);
