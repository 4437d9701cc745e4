// Written instructions figures on full charts (1000 columns x 2000 rows): standard generation
// for a chart tiled from stitch patterns (ribbing, seed, lace, two cable panels, brioche) and
// for one of pseudo-random single-width stitches (the repeat search's worst case); reading
// back the 2000-row text of the tiled chart (written without row collapsing) and applying it
// to a chart, and the same for a chart of random stitches whose rows are all written
// differently (parse, then apply through the import command's handler); reading a megabyte
// of hostile text. Goals: generation under 1 s, import under 200 ms.
// Run: node --import tsx bench/instructions/instructions.ts
import { performance } from 'node:perf_hooks';
import {
  CHART_LIMITS,
  DEFAULT_GAUGE,
  TeskChartStateImpl,
  continuationCell,
  stitchCell,
  type ChartCell,
} from '../../web/tesk/chart-model/api.ts';
import { ChartProblemsService, computeChartProblems } from '../../web/tesk/chart-problems/api.ts';
import { makeProblem } from '../../web/tesk/chart-problems/problem-text.ts';
import { PROBLEM_KEY_PREFIX } from '../../web/tesk/chart-problems/problem-strings-en.ts';
import { chartCommandDefs } from '../../web/tesk/action-tesk-chart/chart-commands.ts';
import {
  STANDARD_STYLE,
  applyImportedInstructions,
  generateInstructionLines,
  parseInstructions,
} from '../../web/tesk/chart-instructions/api.ts';
import { defaultYarnModel } from '../../web/tesk/chart-model/yarn-model.ts';

const COLS = CHART_LIMITS.maxColumns;
const ROWS = CHART_LIMITS.maxRows;
const RUNS = 5;
const YARN = 'id_1';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function medianMs(fn: () => void, runs = RUNS): number {
  return median(
    Array.from({ length: runs }, () => {
      const start = performance.now();
      fn();
      return performance.now() - start;
    }),
  );
}

/** Median processor time of the runs (the process's threads, garbage collection included):
 *  on a busy machine it stays closer to the work done than the time on the clock. */
function medianCpuMs(fn: () => void, runs = RUNS): number {
  return median(
    Array.from({ length: runs }, () => {
      const start = process.cpuUsage();
      fn();
      const used = process.cpuUsage(start);
      return (used.user + used.system) / 1000;
    }),
  );
}

/** A stitch pattern: rows of stitch ids, ">" continuing the cable to its left. Every row
 *  works and makes as many loops as it is wide, so patterns sit side by side. */
type Pattern = readonly (readonly string[])[];

/** Ids split at blanks; an underscore stands for the blank inside a cable id. */
const words = (text: string): string[] => text.split(' ').map((id) => id.replace('_', ' '));

const PATTERNS: readonly Pattern[] = [
  // 2 x 2 ribbing
  [words('knit knit purl purl')],
  // seed stitch
  [words('knit purl'), words('purl knit')],
  // eyelet lace
  [words('knit yo k2tog knit'), words('purl purl purl purl'), words('knit ssk yo knit'), words('purl purl purl purl')],
  // a 2/2 cable panel, crossed every fourth row
  [
    words('purl purl knit 2/2_LC > > > knit purl purl'),
    words('knit knit purl purl purl purl purl purl knit knit'),
    words('purl purl knit knit knit knit knit knit purl purl'),
    words('knit knit purl purl purl purl purl purl knit knit'),
  ],
  // a 3/3 cable panel, crossed every sixth row
  [
    words('purl 3/3_RC > > > > > purl purl knit'),
    ...Array.from({ length: 5 }, (_, r) =>
      words(
        r % 2 === 0
          ? 'knit purl purl purl purl purl purl knit knit purl'
          : 'purl knit knit knit knit knit knit purl purl knit',
      ),
    ),
  ],
  // brioche rib: a setup row of slipped yarn overs, then brioche knits into them
  [words('sl1yo knit'), words('brk knit'), words('sl1yo knit'), words('brk knit')],
];

/** Bands of 100 columns, each tiling one pattern (from the chart's first row). */
function tiledRow(row: number): ChartCell[] {
  const cells: ChartCell[] = [];
  for (let col = 0; col < COLS; col++) {
    const pattern = PATTERNS[Math.floor(col / 100) % PATTERNS.length]!;
    const patternRow = pattern[row % pattern.length]!;
    const id = patternRow[(col % 100) % patternRow.length]!;
    if (id !== '>') cells.push(stitchCell(id, YARN));
    else {
      let anchor = col;
      while (patternRow[(anchor % 100) % patternRow.length] === '>') anchor--;
      cells.push(continuationCell(anchor, row));
    }
  }
  return cells;
}

/** Knits, purls and twisted knits and purls, chosen by a fixed-seed generator. */
function randomRow(next: () => number): ChartCell[] {
  const ids = ['knit', 'purl', 'ktbl', 'ptbl'];
  return Array.from({ length: COLS }, () => stitchCell(ids[next() % ids.length]!, YARN));
}

function seeded(seed: number): () => number {
  let x = seed;
  return () => {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    return x >>> 8;
  };
}

function chartOf(rows: ChartCell[][]): TeskChartStateImpl {
  const chart = new TeskChartStateImpl({ problems: new ChartProblemsService().engine });
  chart.replaceContents({
    cells: rows,
    castOnWidth: COLS,
    knittingMode: 'flat-rs-start',
    roundForm: null,
    gauge: DEFAULT_GAUGE,
    yarns: [{ id: YARN, name: 'Yarn A', color: '#ff845c', model: defaultYarnModel(YARN, 'Yarn A', '#ff845c') }],
    repeatGroups: [],
    meta: { title: 'Bench', createdAt: '2024-01-01T00:00:00.000Z' },
  });
  return chart;
}

/** A megabyte of the characters that make backtracking patterns try a line many times over. */
function hostileText(): string {
  const pieces = [' '.repeat(4000), '1'.repeat(4000), '[('.repeat(2000), '*'.repeat(4000), 'k1, '.repeat(1000)];
  let line = '';
  for (let i = 0; line.length < 1 << 20; i++) line += pieces[i % pieces.length];
  return line;
}

const lines: string[] = [];
const report = (label: string, value: string): void => {
  lines.push(`${label.padEnd(66)} ${value}`);
};
const ms = (n: number): string => `${n.toFixed(1)} ms`;

const tiled = chartOf(Array.from({ length: ROWS }, (_, row) => tiledRow(row)));
const tiledLines = generateInstructionLines(tiled, STANDARD_STYLE);
report(
  `standard generation, tiled patterns ${COLS} x ${ROWS} (goal < 1000 ms)`,
  ms(medianMs(() => generateInstructionLines(tiled, STANDARD_STYLE))),
);

const next = seeded(20240101);
const random = chartOf(Array.from({ length: ROWS }, () => randomRow(next)));
report(
  `standard generation, random single-width ${COLS} x ${ROWS} (goal < 1000 ms)`,
  ms(medianMs(() => generateInstructionLines(random, STANDARD_STYLE))),
);

const uncollapsed = { ...STANDARD_STYLE, collapseRows: false };
const target = chartOf([randomRow(next)]);
// The command's handler itself (the command registry's undo snapshot is not part of it).
const importDef = chartCommandDefs({ chart: target, settings: { set: () => {} }, dispatch: () => {} }).find(
  (def) => def.id === 'tesk.chart.importInstructions',
)!;
const importCommand = (arg: unknown): unknown => importDef.handler(arg);
/** The import area takes at most 2 MiB at once: a longer text is read in parts, as a knitter
 *  pastes it, and its rows imported together. */
const PASTE_LIMIT = 2 * 1024 * 1024;
function parseInParts(lines: readonly string[]) {
  const rows = [];
  let part: string[] = [];
  let length = 0;
  for (const line of [...lines, null]) {
    if (line === null || length + line.length + 1 > PASTE_LIMIT) {
      rows.push(...parseInstructions(part.join('\n')).rows);
      part = [];
      length = 0;
    }
    if (line !== null) {
      part.push(line);
      length += line.length + 1;
    }
  }
  return rows;
}
function reportImport(label: string, source: TeskChartStateImpl, goal: string): void {
  const textLines = generateInstructionLines(source, uncollapsed).map((line) => line.text);
  const text = textLines.join('\n');
  const parsedRows = parseInParts(textLines);
  const parseMs = medianMs(() => parseInParts(textLines));
  const applyMs = medianMs(() => applyImportedInstructions(parsedRows, COLS, 'flat-rs-start', target));
  // The walk the applier ends with, alone, over the chart it leaves.
  const walkMs = medianMs(() => computeChartProblems(target));
  const importOnce = (): void => {
    importCommand({ rows: parseInParts(textLines), stitchCount: COLS, knittingMode: 'flat-rs-start' });
  };
  const importMs = medianMs(importOnce);
  const importCpuMs = medianCpuMs(importOnce);
  const parts = Math.ceil(text.length / PASTE_LIMIT);
  report(
    `import of the ${label} text: ${parsedRows.length} rows, ${(text.length / 1024).toFixed(0)} KiB` +
      (parts > 1 ? ` (read in ${parts} parts of at most 2 MiB)` : ''),
    '',
  );
  report('  parse', ms(parseMs));
  report('  apply (chart problems of the result included)', ms(applyMs));
  report('    of which the chart problems walk', ms(walkMs));
  // Every problem of the chart the import leaves, made and worded again as the walk makes them
  // and the applier's warnings read them.
  const problems = computeChartProblems(target);
  const wordMs = medianMs(() => {
    for (const p of problems) {
      void makeProblem(
        p.row,
        p.fromCol,
        p.toCol,
        p.severity,
        p.text.key.slice(PROBLEM_KEY_PREFIX.length),
        p.text.params,
        p.text.count,
      ).message;
    }
  });
  report(`    of which the ${problems.length} problems made and worded`, ms(wordMs));
  report(`  parse and apply through the import command${goal}`, ms(importMs));
  report(`  the same, processor time`, ms(importCpuMs));
}
reportImport("tiled chart's", tiled, ' (goal < 200 ms)');
// The random chart above repeats its rows (the generator's low bits cycle every 1024
// stitches); this one takes high bits, so no two rows are alike and no body is read twice.
const highBits = seeded(19700101);
const distinct = chartOf(Array.from({ length: ROWS }, () => randomRow(() => highBits() >>> 16)));
reportImport("random chart's (no two rows alike)", distinct, '');

const hostile = hostileText();
report(
  'parse of a 1 MiB hostile line (read past as too long)',
  ms(medianMs(() => parseInstructions(`Row 1: k2\n${hostile}`))),
);
const hostileRows = hostile.replace(/(.{30000})/g, 'Row 2: $1\n');
report(
  'parse of the same megabyte as 35 rows under the length limit',
  ms(medianMs(() => parseInstructions(`Row 1: k2\n${hostileRows}`))),
);

// Pasted text at the size limit: "all following rows" rules repeated, and unknown words.
const ruleLine = 'Rows 1 and all following RS rows: k1, p1\n';
const rules = 'Row 1: k2\nRow 1999: k2\n' + ruleLine.repeat(Math.floor((2 * 1024 * 1024 - 40) / ruleLine.length));
report('parse of 2 MiB of "all following rows" rules', ms(medianMs(() => parseInstructions(rules))));
const unknownWords = 'Rows 1-2000: ' + 'zq '.repeat(10000) + '\n' + 'Row 2001: qz\n'.repeat(100000);
report(
  `parse of ${(unknownWords.length / 1024 / 1024).toFixed(1)} MiB of unknown words (20 million warnings, 200 kept)`,
  ms(medianMs(() => parseInstructions(unknownWords))),
);

console.log(`Written instructions (${tiledLines.length} lines in the tiled chart's standard text)`);
for (const line of lines) console.log(line);
