// Undo history figures over the real chart state, edit history and history service. On a full
// chart (1000 x 2000) three transforms are committed as the canvas commits them (a 64 x 64
// rotate, a 200 x 200 pattern fill, a whole-chart recolour), and the same rotate on a 100 x 100
// chart. Printed per entry: undo and redo ms (median), bytes held (heap after a collection, and
// the entry's own estimate), bytes per changed cell; the rotate's bytes on the two charts as a
// ratio; a snapshot entry of the full chart compressed in the gzip worker's session; and a
// yarn's colour dragged across the full chart as one coalesced entry.
// Run: node --import tsx bench/history/history.ts
import { performance } from 'node:perf_hooks';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import {
  CHART_LIMITS,
  TeskChartStateImpl,
  createChartSectionCodec,
  lookupStitch,
  recolorRegion,
  regionToWrites,
  rotateRegion,
  singleWidthRegion,
  type CellWrite,
  type Rect,
} from '../../web/tesk/chart-model/api.ts';
import { BUILTIN_PATTERNS, tilePattern } from '../../web/tesk/stitch-patterns/api.ts';
import type { EngineSnapshotCommand } from '../../web/tesk/system-edit-history/api.ts';
import { editHistoryAdapter } from '../../web/tesk/system-edit-history/edit-history-adapter.ts';
import { realEditHistory } from '../../web/tesk/system-edit-history/testing/real-history.ts';
import { loopbackGzipWorker } from '../../web/tesk/workers/testing/loopback-worker.ts';

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc') as () => void;
const RUNS = 5;

function heapAfterCollection(): number {
  gc();
  gc();
  return process.memoryUsage().heapUsed;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

/** A chart of knits and purls in a checkerboard, in two yarns by row pairs. */
// Median undo and redo times of the top entry over RUNS rounds, each undo followed by its redo.
async function undoRedoMedians(edits: { undo(): Promise<unknown>; redo(): Promise<unknown> }) {
  const undos: number[] = [];
  const redos: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    let t = performance.now();
    await edits.undo();
    undos.push(performance.now() - t);
    t = performance.now();
    await edits.redo();
    redos.push(performance.now() - t);
  }
  return { undoMs: median(undos), redoMs: median(redos) };
}

function filledChart(width: number, height: number) {
  const chart = new TeskChartStateImpl({ section: createChartSectionCodec() });
  chart.resetChart();
  chart.resize({ castOnWidth: width, numRows: height });
  const first = chart.yarns[0]!.id;
  const second = chart.addYarn({ name: 'Contrast', color: '#224466' });
  chart.batch(() => {
    for (let row = 0; row < height; row++) {
      const yarn = row % 4 < 2 ? first : second;
      for (let col = 0; col < width; col++) chart.setStitch(col, row, (col + row) % 2 === 0 ? 'knit' : 'purl', yarn);
    }
  });
  return { real: realEditHistory(chart), second };
}

function rotateWrites(chart: TeskChartStateImpl, rect: Rect): CellWrite[] {
  const block = singleWidthRegion(chart.cells, rect, chart.stitchLibrary);
  const { cells, origin } = rotateRegion(block, chart.stitchLibrary);
  return regionToWrites({ col: rect.col + origin.col, row: rect.row + origin.row }, cells);
}

function fillWrites(chart: TeskChartStateImpl, rect: Rect, patternId: string): CellWrite[] {
  const pattern = BUILTIN_PATTERNS.find((p) => p.id === patternId)!;
  const widthOf = (id: string) => lookupStitch(id, chart.stitchLibrary)?.width ?? 1;
  return regionToWrites(rect, tilePattern(pattern, rect.width, rect.height, chart.yarns[0]!.id, widthOf));
}

interface EntryFigures {
  name: string;
  commitMs: number;
  undoMs: number;
  redoMs: number;
  heldBytes: number;
  estimateBytes: number;
  changedCells: number;
}

async function measure(
  name: string,
  real: ReturnType<typeof realEditHistory>,
  makeWrites: () => CellWrite[],
): Promise<EntryFigures> {
  const { edits, history } = real;
  // Measured before the writes exist: they are garbage once committed, the entry is not.
  const heapBefore = heapAfterCollection();
  let writes: CellWrite[] | null = makeWrites();
  const started = performance.now();
  // Only the count of the result is kept: its deltas are the caller's, not the entry's.
  const changedCells = edits.commitWrites(writes).deltas.length;
  const commitMs = performance.now() - started;
  writes = null;
  const heldBytes = heapAfterCollection() - heapBefore;
  const entry = history.getUndoStack().at(-1)!;
  const { undoMs, redoMs } = await undoRedoMedians(edits);
  return {
    name,
    commitMs,
    undoMs,
    redoMs,
    heldBytes,
    estimateBytes: entry.estimateMemoryBytes(),
    changedCells,
  };
}

function row(f: EntryFigures): string {
  const perCell = (bytes: number) => (f.changedCells > 0 ? (bytes / f.changedCells).toFixed(1) : '-');
  return [
    f.name.padEnd(34),
    String(f.changedCells).padStart(9),
    f.commitMs.toFixed(1).padStart(10),
    f.undoMs.toFixed(2).padStart(9),
    f.redoMs.toFixed(2).padStart(9),
    String(f.heldBytes).padStart(11),
    perCell(f.heldBytes).padStart(9),
    String(f.estimateBytes).padStart(11),
    perCell(f.estimateBytes).padStart(9),
  ].join(' ');
}

async function main(): Promise<void> {
  const { maxColumns: COLS, maxRows: ROWS } = CHART_LIMITS;
  console.log(`history bench: full chart ${COLS} x ${ROWS}, median of ${RUNS} undo/redo runs`);
  console.log(
    [
      'entry'.padEnd(34),
      'cells'.padStart(9),
      'commit ms'.padStart(10),
      'undo ms'.padStart(9),
      'redo ms'.padStart(9),
      'heap bytes'.padStart(11),
      'heap/cell'.padStart(9),
      'est. bytes'.padStart(11),
      'est./cell'.padStart(9),
    ].join(' '),
  );
  const small = filledChart(100, 100);
  const smallRotate = await measure('rotate 64 x 64 on 100 x 100', small.real, () =>
    rotateWrites(small.real.chart, { col: 18, row: 18, width: 64, height: 64 }),
  );
  console.log(row(smallRotate));

  const full = filledChart(COLS, ROWS);
  const { chart } = full.real;
  const figures = [
    await measure('rotate 64 x 64', full.real, () =>
      rotateWrites(chart, { col: 400, row: 900, width: 64, height: 64 }),
    ),
    await measure('pattern fill 200 x 200 (moss)', full.real, () =>
      fillWrites(chart, { col: 100, row: 100, width: 200, height: 200 }, 'moss'),
    ),
    await measure('recolour whole chart', full.real, () =>
      regionToWrites(
        { col: 0, row: 0 },
        recolorRegion(
          chart.cells.map((r) => [...r]),
          full.second,
        ),
      ),
    ),
  ];
  for (const f of figures) console.log(row(f));
  const ratio = figures[0]!.heldBytes / Math.max(1, smallRotate.heldBytes);
  console.log(
    `64 x 64 rotate, bytes on 1000 x 2000 / bytes on 100 x 100: heap ${ratio.toFixed(2)}, estimate ${(
      figures[0]!.estimateBytes / smallRotate.estimateBytes
    ).toFixed(2)}`,
  );

  // Snapshot commands on the whole chart: the mode changed inside a snapshot bracket, right
  // after a cell edit (so the cells are copied afresh) and again with nothing else between;
  // undone and redone with the sides live, then once they are compressed in the gzip worker.
  const { history, edits } = full.real;
  const GOAL_MS = 100;
  const timed = async (fn: () => unknown): Promise<number> => {
    const t = performance.now();
    await fn();
    return performance.now() - t;
  };
  const goal = (ms: number) => `${ms.toFixed(1)} ms (goal ${GOAL_MS} ms, ${(ms / GOAL_MS).toFixed(2)} of it)`;
  const modes = ['round', 'flat-ws-start'] as const;
  const snapshotCommit = (i: number) => {
    edits.beginSnapshot();
    chart.setKnittingMode(modes[i % 2]!);
    edits.endSnapshot();
  };
  const afterEdit: number[] = [];
  const cached: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    edits.editCell(5, 5, i % 2 === 0 ? 'purl' : 'knit', chart.yarns[0]!.id);
    afterEdit.push(await timed(() => snapshotCommit(i)));
    cached.push(await timed(() => snapshotCommit(i + 1)));
  }
  const liveUndo = await timed(() => edits.undo());
  const liveRedo = await timed(() => edits.redo());
  console.log(`snapshot command commit after a cell edit: ${goal(median(afterEdit))}`);
  console.log(`snapshot command commit, cells unchanged since the last: ${goal(median(cached))}`);
  console.log(`snapshot undo, live sides: ${goal(liveUndo)}`);
  console.log(`snapshot redo, live sides: ${goal(liveRedo)}`);
  // A resize changes the row count: the after side copies every cell afresh.
  const resizes: number[] = [];
  const resizeUndos: number[] = [];
  const resizeRedos: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    resizes.push(
      await timed(() => {
        edits.beginSnapshot();
        chart.resizeRows(ROWS - 1);
        edits.endSnapshot();
      }),
    );
    resizeUndos.push(await timed(() => edits.undo()));
    resizeRedos.push(await timed(() => edits.redo()));
    await edits.undo();
  }
  console.log(`resize snapshot command commit: ${goal(median(resizes))}`);
  console.log(`resize snapshot undo / redo: ${goal(median(resizeUndos))} / ${goal(median(resizeRedos))}`);

  history.setBackgroundCompressionWorkerFactory(loopbackGzipWorker);
  edits.editCell(7, 7, 'purl', chart.yarns[0]!.id);
  snapshotCommit(0);
  const entry = history.getUndoStack().at(-1)! as EngineSnapshotCommand;
  const live = entry.estimateMemoryBytes();
  const waitStart = performance.now();
  while (entry.hasUncompressedSnapshots() && performance.now() - waitStart < 120_000) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const compressed = entry.estimateMemoryBytes();
  const forms = entry.sideForms();
  const undoMs = await timed(() => edits.undo());
  const redoMs = await timed(() => edits.redo());
  console.log(
    `snapshot entry (whole chart, both sides): ${live} bytes live, ${compressed} compressed ` +
      `(${forms.before}/${forms.after}, ${((100 * compressed) / live).toFixed(2)} %)`,
  );
  console.log(`snapshot undo, compressed sides: ${goal(undoMs)}`);
  console.log(`snapshot redo, compressed sides: ${goal(redoMs)}`);
  history.setBackgroundCompressionWorkerFactory(null);
}

/**
 * A picker drag recolouring a yarn used across a full chart: 40 steps of the coalescing command
 * bracket, each given the time the history's idle work takes after it (the coordinator here runs
 * it at once; the gzip runs in-process, where the page has a worker). Then the drag's end, the
 * entry's sides once compressed, and one undo and redo of the whole drag.
 */
async function colourDrag(): Promise<void> {
  const { real, second } = filledChart(CHART_LIMITS.maxColumns, CHART_LIMITS.maxRows);
  const { chart, history, edits } = real;
  history.setBackgroundCompressionWorkerFactory(loopbackGzipWorker);
  const adapter = editHistoryAdapter(edits);
  const key = `yarn-recolor:${second}`;
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const steps: number[] = [];
  for (let i = 0; i < 40; i++) {
    const t = performance.now();
    adapter.coalesce(key, 'Recolor', () => chart.updateYarn(second, { color: `#${(40 + i * 4).toString(16)}4c7e` }));
    await settle();
    steps.push(performance.now() - t);
  }
  const entry = history.getUndoStack().at(-1)! as EngineSnapshotCommand;
  const during = entry.sideForms();
  const t = performance.now();
  adapter.endCoalesce(key);
  await settle();
  const endMs = performance.now() - t;
  const waitStart = performance.now();
  while (entry.hasUncompressedSnapshots() && performance.now() - waitStart < 120_000) await settle();
  const forms = entry.sideForms();
  const sorted = [...steps].sort((a, b) => a - b);
  console.log(
    `colour drag, 40 steps on the full chart: step median ${median(steps).toFixed(1)} ms, 95th percentile ` +
      `${sorted[Math.floor(0.95 * sorted.length)]!.toFixed(1)} ms; sides during the drag ${during.before}/${during.after}, ` +
      `end of drag ${endMs.toFixed(1)} ms, then ${forms.before}/${forms.after} (${entry.estimateMemoryBytes()} bytes); ` +
      `${history.getUndoStack().length} entry`,
  );
  const { undoMs, redoMs } = await undoRedoMedians(edits);
  console.log(
    `colour drag undone in one step ${undoMs.toFixed(1)} ms, redone ${redoMs.toFixed(1)} ms (median of ${RUNS})`,
  );
  history.setBackgroundCompressionWorkerFactory(null);
}

// TESK_BENCH_ONLY=drag runs the colour drag only.
if (process.env.TESK_BENCH_ONLY !== 'drag') await main();
await colourDrag();
