// Topology engine figures: stitch mesh plus yarn centre-lines at the rest layout for an
// 80 x 80 knit chart, an 80 x 80 mixed chart (cables, decreases, yarn overs, brioche,
// bind-offs) and a 320 x 320 knit chart; milliseconds per phase (medians of the timed runs),
// the fastest run's total and the 95th percentile, points per cell, and the time the engine
// module takes to load (it builds no template: each is built on first use, inside the untimed warm-up runs). The
// resampling of the joined curves is also timed alone, on the last build's curves: that
// figure is steadier than the phases, which swing with collections the whole build causes.
// The builds resample on the WebAssembly module (build/wasm/curve_resample, loaded as the page
// loads it) as the page does; the resampling alone is timed on it and in script, in turn, and
// once on a fresh module, whose first call runs before the engine has optimised its walks.
// Run: node bench/topology/run.mjs [--script] (bundled as the page bundles it); --script
// builds with the script resampling, as a page without the module.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

const RUNS = 11;
// Untimed runs first, so the figures are of optimised code as a page building meshes repeatedly runs it.
const WARM_UP = 2;
const YARN_RADIUS = 0.03; // inch: the default yarn
const SUBDIVISION = 2; // the simulation's default subdivision multiplier
const POINTS_PER_CELL_LIMIT = 32.8 * SUBDIVISION;

const loadStart = performance.now();
const store = await import('../../web/tesk/engine-tesk-topology/template-store.ts');
const loadMs = performance.now() - loadStart;
const { DEFAULT_GAUGE, TeskChartStateImpl, EMPTY_CELL, continuationCell, stitchCell } = await import(
  '../../web/tesk/chart-model/api.ts'
);
type ChartCell = import('../../web/tesk/chart-model/api.ts').ChartCell;
const { ChartProblemsService } = await import('../../web/tesk/chart-problems/api.ts');
const { buildPasses, refuseAndExpand } = await import('../../web/tesk/engine-tesk-topology/stitch-passes.ts');
const { buildMesh } = await import('../../web/tesk/engine-tesk-topology/fabric-topology.ts');
const { compose } = await import('../../web/tesk/engine-tesk-topology/yarn-compose.ts');
const { buildCenterlinesOnFaces, joinChains } = await import('../../web/tesk/engine-tesk-topology/centerlines.ts');
const { resamplePiecedCurves } = await import('../../web/tesk/engine-tesk-topology/resample-curves.ts');
const { ReachComposer } = await import('../../web/tesk/engine-tesk-topology/reach-composite.ts');
const { ScratchBuffers } = await import('../../web/tesk/engine-tesk-topology/scratch-buffers.ts');

const { CurveResampleKernel } = await import('../../web/tesk/wasm-kernels/api.ts');
// build/wasm, named by run.mjs: this file runs bundled from a folder of its own.
const wasmFolder = process.env.TESK_BENCH_WASM_DIR!;
const loadBuiltCurveResample = () =>
  CurveResampleKernel.load({
    baseUrl: pathToFileURL(join(wasmFolder, '/')),
    wasm: readFileSync(join(wasmFolder, 'curve_resample.wasm')),
  });
const kernel = process.argv.includes('--script') ? null : await loadBuiltCurveResample();

const YARN = 'id_1';

function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))]!;
}

const median = (values: number[]) => quantile(values, 0.5);

function cellsOf(text: string, row: number): ChartCell[] {
  const ids: Record<string, string> = { k: 'knit', p: 'purl' };
  const cells: ChartCell[] = [];
  let head = 0;
  for (const token of text.split(' ')) {
    if (token === '.') cells.push(EMPTY_CELL);
    else if (token === '>') cells.push(continuationCell(head, row));
    else {
      head = cells.length;
      cells.push(stitchCell(ids[token] ?? token.replace(/_/g, ' '), YARN));
    }
  }
  return cells;
}

const repeat = (text: string, n: number) => Array.from({ length: n }, () => text).join(' ');

function chartOf(rows: string[]) {
  const service = new ChartProblemsService();
  const chart = new TeskChartStateImpl({ problems: service.engine });
  chart.replaceContents({
    cells: rows.map(cellsOf),
    castOnWidth: 1,
    knittingMode: 'flat-rs-start',
    roundForm: null,
    gauge: DEFAULT_GAUGE,
    yarns: [{ ...chart.yarns[0]!, id: YARN }],
    repeatGroups: [],
    meta: { title: 'bench', createdAt: '2024-01-01T00:00:00.000Z' },
  });
  return chart;
}

function knitChart(size: number) {
  return chartOf(Array.from({ length: size }, () => repeat('k', size)));
}

/** Plain, cable-and-lace, slip-yarn-over and brioche rows in turn, then eight stitches bound
 *  off and the rest worked on. */
function mixedChart() {
  const motif = 'k p 2/2_LC > > > p yo k2tog k';
  const rows: string[] = [];
  for (let r = 0; r < 78; r++) {
    const kind = r % 4;
    rows.push(
      kind === 0
        ? repeat('k', 80)
        : kind === 1
          ? repeat(motif, 8)
          : kind === 2
            ? repeat('sl1yo k', 40)
            : repeat('brk k', 40),
    );
  }
  rows.push(`${repeat('bo', 8)} ${repeat('k', 72)}`);
  rows.push(`${repeat('.', 8)} ${repeat('k', 72)}`);
  return chartOf(rows);
}

interface Figures {
  passes: number;
  mesh: number;
  composition: number;
  sampling: number;
  /** The resampling of the joined curves alone (a part of sampling), on the module and in
   *  script, and the first call on a fresh module. */
  resampling: number;
  resamplingScript: number;
  resamplingFirst: number;
  total: number;
  /** The fastest run's total. */
  fastest: number;
  /** The 95th percentile of the runs' totals. */
  p95: number;
  /** Process CPU time of the whole run (GC threads included): steadier on a busy machine. */
  cpu: number;
  points: number;
  cells: number;
}

type Timed = 'fastest' | 'p95' | 'resampling' | 'resamplingScript' | 'resamplingFirst';

async function measure(chart: ReturnType<typeof chartOf>, cells: number): Promise<Figures> {
  const templates = new store.DefaultTemplateStore();
  const composer = new ReachComposer();
  // Kept between runs as the engine keeps it between builds.
  const scratch = new ScratchBuffers();
  const runs: Omit<Figures, Timed>[] = [];
  let chains: ReturnType<typeof compose>['chains'] = [];
  for (let run = 0; run < WARM_UP + RUNS; run++) {
    const cpu0 = process.cpuUsage();
    const t0 = performance.now();
    buildPasses(refuseAndExpand(chart));
    const t1 = performance.now();
    const mesh = buildMesh(chart);
    const t2 = performance.now();
    const positions = mesh.nodePositions;
    const t3 = performance.now();
    ({ chains } = compose({
      faces: mesh.faces,
      positions,
      yarnRadius: YARN_RADIUS,
      store: templates,
      composer,
      seamWrap: false,
      continuations: mesh.passContinuations,
      scratch,
    }));
    const t4 = performance.now();
    const lines = buildCenterlinesOnFaces({
      faces: mesh.faces,
      positions,
      options: {
        yarnRadius: YARN_RADIUS,
        subdivisionMultiplier: SUBDIVISION,
        passContinuations: mesh.passContinuations,
      },
      context: { store: templates, composer, scratch, curveResample: kernel },
    });
    const t5 = performance.now();
    const cpu = process.cpuUsage(cpu0);
    const passes = t1 - t0;
    const composition = t4 - t3;
    if (run < WARM_UP) continue;
    runs.push({
      passes,
      mesh: t2 - t1 - passes,
      composition,
      sampling: t5 - t4 - composition,
      total: t2 - t1 + (t5 - t4),
      cpu: (cpu.user + cpu.system) / 1000,
      points: lines.positions.length / 3,
      cells,
    });
  }
  // Joined as the centre-lines join them (tolerance a tenth of the yarn radius).
  const curves = joinChains(chains, 0.1 * YARN_RADIUS);
  // Its own scratch: the chains live in the engine's, which the resampling must not reuse.
  const resampleScratch = new ScratchBuffers();
  const resampling: number[] = [];
  const resamplingScript: number[] = [];
  const fresh = await loadBuiltCurveResample();
  const first = performance.now();
  resamplePiecedCurves(curves, YARN_RADIUS, SUBDIVISION, resampleScratch, fresh);
  const resamplingFirst = performance.now() - first;
  for (let run = 0; run < WARM_UP + RUNS; run++) {
    const t0 = performance.now();
    resamplePiecedCurves(curves, YARN_RADIUS, SUBDIVISION, resampleScratch, kernel ?? fresh);
    const t1 = performance.now();
    resamplePiecedCurves(curves, YARN_RADIUS, SUBDIVISION, resampleScratch);
    const t2 = performance.now();
    if (run < WARM_UP) continue;
    resampling.push(t1 - t0);
    resamplingScript.push(t2 - t1);
  }
  const pick = (key: Exclude<keyof Figures, Timed>) => median(runs.map((r) => r[key]));
  return {
    passes: pick('passes'),
    mesh: pick('mesh'),
    composition: pick('composition'),
    sampling: pick('sampling'),
    resampling: median(resampling),
    resamplingScript: median(resamplingScript),
    resamplingFirst,
    total: pick('total'),
    fastest: Math.min(...runs.map((r) => r.total)),
    p95: quantile(
      runs.map((r) => r.total),
      0.95,
    ),
    cpu: pick('cpu'),
    points: runs[0]!.points,
    cells,
  };
}

function report(name: string, f: Figures, goal: string): void {
  const ms = (v: number) => v.toFixed(1).padStart(7);
  const perCell = f.points / f.cells;
  console.log(
    `${name.padEnd(14)} passes ${ms(f.passes)} ms  mesh ${ms(f.mesh)} ms  composition ${ms(f.composition)} ms  sampling ${ms(f.sampling)} ms (resampling alone ${ms(f.resampling)} ms, in script ${ms(f.resamplingScript)} ms, first call ${ms(f.resamplingFirst)} ms)  total ${ms(f.total)} ms (p95 ${ms(f.p95)} ms, fastest ${ms(f.fastest)} ms, cpu ${ms(f.cpu)} ms)  ${f.points} points, ${perCell.toFixed(2)} per cell (limit ${POINTS_PER_CELL_LIMIT.toFixed(1)})  ${goal}`,
  );
}

console.log(`engine module load: ${loadMs.toFixed(1)} ms`);
const knit80 = await measure(knitChart(80), 6400);
report('knit 80x80', knit80, knit80.total < 100 ? '[under 100 ms]' : '[OVER 100 ms]');
const mixed80 = await measure(mixedChart(), 80 * 78 + 80 + 72 - 8);
report('mixed 80x80', mixed80, mixed80.total < 100 ? '[under 100 ms]' : '[OVER 100 ms]');
if (process.argv.includes('--quick')) process.exit(0);
const knit320 = await measure(knitChart(320), 320 * 320);
const ratio = knit320.total / knit80.total;
report('knit 320x320', knit320, `[${ratio.toFixed(1)} x the 80x80 time; goal at most 24]`);
