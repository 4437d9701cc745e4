// Chart export figures: the render model and the vector PDF of a 200 x 200 chart with its
// key, the same for a full 1000 x 2000 chart (each in a process of its own, for its peak
// memory), the subset step alone, and the output size against the same file re-written by
// qpdf with object streams and level-9 recompression.
// Run: node --import tsx bench/pdf/pdf.ts
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { LabelFontLoader, buildChartRenderModel, type ChartRenderModel } from '../../web/tesk/chart-export/api.ts';
import { fixtureArtwork } from '../../web/tesk/chart-export/testing/artwork-fixture.ts';
import { patternedChart } from '../../web/tesk/chart-export/testing/charts.ts';
import { installedAssetFetch } from '../../web/tesk/chart-export/testing/label-font-files.ts';
import { planTexts, renderPdfDocument } from '../../web/tesk/chart-export/vector-pdf.ts';
import { type LabelFontKit } from '../../web/tesk/chart-export/label-font.ts';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
function timed<T>(fn: () => T): { value: T; ms: number } {
  const start = performance.now();
  const value = fn();
  return { value, ms: performance.now() - start };
}
const page = (model: ChartRenderModel) => ({
  pageWidthPt: model.width,
  pageHeightPt: model.height,
  pages: [{ layout: model, scalePt: 1, x: 0, y: 0 }],
});
const mb = (bytes: number) => `${(bytes / 1e6).toFixed(2)} MB`;

/** The size qpdf's compact re-write of the same file reaches. */
function qpdfCompactSize(pdf: Uint8Array): number {
  const folder = mkdtempSync(join(tmpdir(), 'bench-pdf-'));
  try {
    writeFileSync(join(folder, 'in.pdf'), pdf);
    const run = spawnSync(
      'qpdf',
      ['--object-streams=generate', '--recompress-flate', '--compression-level=9', 'in.pdf', 'out.pdf'],
      { cwd: folder, encoding: 'utf8' },
    );
    if (run.status !== 0) throw new Error(`qpdf failed: ${run.stderr}`);
    return statSync(join(folder, 'out.pdf')).size;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function measureChart(cols: number, rows: number, kit: LabelFontKit, runs: number): void {
  const chart = patternedChart(cols, rows);
  const models = Array.from({ length: runs }, () =>
    timed(() => buildChartRenderModel(chart, { artwork: fixtureArtwork })),
  );
  const model = models[0]!.value;
  const pdfs = Array.from({ length: runs }, () => timed(() => renderPdfDocument(page(model), kit)));
  const pdf = pdfs[0]!.value;
  console.log(`${cols} x ${rows} chart with key: ${model.primitives.length} primitives`);
  console.log(`  render model       ${median(models.map((m) => m.ms)).toFixed(0)} ms`);
  console.log(`  vector PDF         ${median(pdfs.map((p) => p.ms)).toFixed(0)} ms, ${mb(pdf.length)}`);
  const compact = qpdfCompactSize(pdf);
  console.log(`  qpdf compact       ${mb(compact)}; ours is ${(pdf.length / compact).toFixed(2)}x (goal ≤ 1.5x)`);
  console.log(`  peak memory (RSS)  ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MB`);
}

const kit = await new LabelFontLoader(installedAssetFetch).loadLabelFontAndSubsetter();
const [cols, rows] = (process.argv[2] ?? '').split('x').map(Number);
if (cols !== undefined && rows !== undefined && cols > 0 && rows > 0) {
  measureChart(cols, rows, kit, cols * rows > 100_000 ? 1 : 5);
} else {
  const script = fileURLToPath(import.meta.url);
  for (const size of ['200x200', '1000x2000']) {
    const run = spawnSync(process.execPath, ['--import', 'tsx', script, size], { stdio: 'inherit' });
    if (run.status !== 0) console.log(`  ${size} ended with status ${run.status}`);
  }
  const model = buildChartRenderModel(patternedChart(200, 200), { artwork: fixtureArtwork });
  const glyphIds = planTexts(kit, [page(model).pages[0]!]).glyphs.map((g) => g.glyphId);
  const subsets = Array.from({ length: 9 }, () => timed(() => kit.subsetter.subset(kit.fontBytes, glyphIds)));
  console.log(
    `subset step alone: ${glyphIds.length} glyphs of ${mb(kit.fontBytes.length)} → ${(subsets[0]!.value.length / 1024).toFixed(1)} KB`,
  );
  console.log(`  ${median(subsets.map((s) => s.ms)).toFixed(1)} ms (median of ${subsets.length})`);
}
