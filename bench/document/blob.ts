// What handing back a finished archive costs, in headless Chromium: the save worker making the
// Blob of the archive's pieces (what the ZIP writer hands out) against the worker joining them
// into one buffer it transfers, the page making the Blob of it. Sizes: a 1 MiB document's
// archive (about 136 KB in 40 pieces), 1 MiB in 100 and 4 MiB in 400. Prints, median and p95
// over the runs: the worker's own time, the round trip the page waits, the page's own time.
// Run: node --import tsx bench/document/blob.ts   (TESK_BENCH_RUNS sets the runs, default 15)
import { launchBrowser } from '../../web/e2e/harness.ts';

const RUNS = Number(process.env.TESK_BENCH_RUNS ?? 15);

const WORKER = `
onmessage = (event) => {
  const { pieces, size, way } = event.data;
  const chunks = Array.from({ length: pieces }, (_, i) => new Uint8Array(size / pieces).fill(i));
  const start = performance.now();
  let out;
  if (way === 'worker Blob') out = new Blob(chunks, { type: 'application/zip' });
  else {
    const whole = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) { whole.set(chunk, at); at += chunk.length; }
    out = whole.buffer;
  }
  postMessage({ out, ms: performance.now() - start }, out instanceof ArrayBuffer ? [out] : []);
};`;

// Runs in the page: answers [worker ms, round trip ms, page ms] per run.
const PAGE = `async ({ source, size, pieces, way, runs }) => {
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  const times = [];
  for (let run = -2; run < runs; run++) {
    const start = performance.now();
    const answer = await new Promise((resolve) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.postMessage({ size, pieces, way });
    });
    const back = performance.now();
    if (answer.out instanceof ArrayBuffer) new Blob([answer.out], { type: 'application/zip' });
    if (run >= 0) times.push([answer.ms, back - start, performance.now() - back]);
  }
  worker.terminate();
  return times;
}`;

const chrome = await launchBrowser();
try {
  const page = await chrome.browser.newPage();
  await page.setContent('<html></html>');
  const pick = (values: number[], share: number) =>
    [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil(values.length * share) - 1)]!;
  const shown = (values: number[]) => `${pick(values, 0.5).toFixed(2)} / ${pick(values, 0.95).toFixed(2)}`;
  console.log('archive              way                    worker ms    round trip   page ms   (median / p95)');
  for (const [size, pieces] of [
    [136_000, 40],
    [1 << 20, 100],
    [4 << 20, 400],
  ] as const) {
    for (const way of ['worker Blob', 'bytes, page Blob']) {
      const times: number[][] = await page.evaluate(
        `(${PAGE})(${JSON.stringify({ source: WORKER, size, pieces, way, runs: RUNS })})`,
      );
      const label = `${(size / 1024).toFixed(0)} KiB in ${pieces}`.padEnd(20);
      console.log(
        `${label} ${way.padEnd(22)} ${shown(times.map((t) => t[0]!)).padEnd(12)} ${shown(times.map((t) => t[1]!)).padEnd(12)} ${shown(times.map((t) => t[2]!))}`,
      );
    }
  }
} finally {
  await chrome.close();
}
