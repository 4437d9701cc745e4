// The loop-flow walk against the straightforward walk it replaced (kept below as the
// reference): random small charts of every knitting mode, with cables, yarn overs, lifted
// increases, turns and bind-offs, give the same problems and the same yarn-over depths.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  EMPTY_CELL,
  continuationCell,
  expandRepeats,
  expandedToSourceColumn,
  isRightSideRow,
  isRoundForm,
  isSlideMode,
  rowTransition,
  stitchCell,
  type ChartCell,
  type ChartProblem,
  type KnittingMode,
  type ProblemSeverity,
  type RoundForm,
} from '../chart-model/api.ts';
import { chartProblemsReport } from './api.ts';
import { ID_STRIDE, idFacts, stitchBeyond, type IdFacts, walkLoops, type WalkInput } from './loop-walk.ts';
import { chartOf, repeat } from './test-charts.ts';
import { makeProblem } from './problem-text.ts';

/** A fixed-seed generator, so a failing chart can be found again. */
function seeded(seed: number): (n: number) => number {
  let x = seed;
  return (n) => {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    return (x >>> 8) % n;
  };
}

/** Stitches that keep the count, change it, carry yarn overs or need a bar. */
const IDS = ['knit', 'purl', 'yo', 'k2tog', 'ssk', 'sk2p', 'sl1yo', 'sl2yo', 'brk', 'sl1b', 'm1l', 'm1r', 'kfb', 'yo2'];

/** A row of `loops` loops' worth of stitches, mostly matching them so the flow goes on,
 *  sometimes with a cable, a turn, a bind-off, an unknown stitch or a gap. */
function randomRow(row: number, loops: number, next: (n: number) => number): ChartCell[] {
  const cells: ChartCell[] = [];
  const width = Math.max(1, loops + (next(4) === 0 ? next(5) - 2 : 0));
  const special = next(12);
  while (cells.length < width) {
    const pick = next(10);
    if (pick < 5) cells.push(stitchCell(next(3) === 0 ? 'purl' : 'knit', 'y'));
    else if (pick < 8) cells.push(stitchCell(IDS[next(IDS.length)]!, 'y'));
    else if (pick === 8 && cells.length + 4 <= width) {
      const head = cells.length;
      cells.push(stitchCell('2/2 LC', 'y'));
      for (let k = 1; k < 4; k++) cells.push(continuationCell(head, row));
    } else cells.push(next(2) === 0 ? EMPTY_CELL : stitchCell('knit', 'y'));
  }
  if (special === 0) cells[next(cells.length)] = stitchCell(next(2) === 0 ? 'turnl' : 'turnr', 'y');
  if (special === 1) cells.fill(stitchCell('bo', 'y'));
  if (special === 2) cells[next(cells.length)] = stitchCell('zz', 'y');
  if (special === 3 && row === 0) cells.fill(stitchCell('co', 'y'));
  if (special === 4) {
    // A short row: the left part held, the turn at its edge.
    const held = 1 + next(Math.max(1, cells.length - 1));
    cells.fill(EMPTY_CELL, 0, held);
    cells[held - 1] = stitchCell('turnl', 'y');
  }
  return cells;
}

const MODES: readonly { mode: KnittingMode; form: RoundForm | null }[] = [
  { mode: 'flat-rs-start', form: null },
  { mode: 'flat-ws-start', form: null },
  { mode: 'flat-slide-rs-start', form: null },
  { mode: 'flat-slide-ws-start', form: null },
  { mode: 'round', form: 'tube' },
  { mode: 'round', form: 'flat' },
  { mode: 'round', form: 'hat' },
];

function widthOf(cells: readonly ChartCell[]): number {
  let w = cells.length;
  while (w > 0 && cells[w - 1]!.type === 'no-stitch') w--;
  return w;
}

test('the walk finds what the reference walk finds on random charts', () => {
  const next = seeded(7);
  const library = chartOf(['k']).chart.stitchLibrary;
  let withProblems = 0;
  let withDepths = 0;
  for (let n = 0; n < 1500; n++) {
    const { mode, form } = MODES[next(MODES.length)]!;
    const numRows = 1 + next(14);
    const rows: ChartCell[][] = [];
    for (let r = 0, loops = 2 + next(12); r < numRows; r++) {
      const cells = randomRow(r, loops, next);
      rows.push(cells);
      loops = Math.max(1, cells.filter((c) => c.type === 'stitch').length);
    }
    const input = { rows, widths: rows.map(widthOf), knittingMode: mode, roundForm: form, library };
    const depths: number[][] = [];
    const expectedDepths: number[][] = [];
    const found = walkLoops({ ...input, onYarnOverDepth: (...told) => depths.push(told) });
    const expected = referenceWalk({ ...input, onYarnOverDepth: (...told) => expectedDepths.push(told) });
    assert.deepEqual(found, expected, `chart ${n}: ${JSON.stringify(rows.map((r) => r.map(cellText)))}`);
    assert.deepEqual(depths, expectedDepths, `chart ${n}`);
    if (expected.length > 0) withProblems++;
    if (expectedDepths.length > 0) withDepths++;
  }
  // The charts reach both the failing and the yarn-over paths, not only one of them.
  assert.ok(withProblems > 300 && withDepths > 100, `${withProblems} with problems, ${withDepths} with depths`);
});

test('a chart of cells made one by one walks as the same chart of shared cells, past the cells a walk keeps', () => {
  const next = seeded(23);
  const library = chartOf(['k']).chart.stitchLibrary;
  const rows: ChartCell[][] = [];
  // About 12,000 cell objects, more than a walk keeps by the object.
  for (let r = 0, loops = 120; r < 100; r++) {
    const cells = randomRow(r, loops, next);
    rows.push(cells);
    loops = Math.max(1, cells.filter((c) => c.type === 'stitch').length);
  }
  const sharedCells = new Map<string, ChartCell>();
  const shared = rows.map((cells) =>
    cells.map((cell) => {
      const key = JSON.stringify(cell);
      if (!sharedCells.has(key)) sharedCells.set(key, cell);
      return sharedCells.get(key)!;
    }),
  );
  const walk = (input: readonly ChartCell[][]) => {
    const depths: number[][] = [];
    const problems = walkLoops({
      rows: input,
      widths: input.map(widthOf),
      knittingMode: 'flat-rs-start',
      roundForm: null,
      library,
      onYarnOverDepth: (...told) => depths.push(told),
    });
    return { problems, depths };
  };
  const apart = walk(rows);
  assert.ok(apart.problems.length > 0 && apart.depths.length > 0);
  assert.deepEqual(apart, walk(shared));
});

test('yarn-over depths by chart column match the reference over repeated spans', () => {
  const next = seeded(11);
  for (let n = 0; n < 200; n++) {
    // Pairs of stitches that work and make two loops each, so the rows line up.
    const pairs = ['k k', 'p p', 'yo k2tog', 'sl1yo sl1yo', 'brk brk', 'sl1yo brk', 'sl2yo'];
    const rows = Array.from({ length: 2 + next(6) }, () =>
      Array.from({ length: 4 }, () => pairs[next(pairs.length)]!).join(' '),
    );
    const groupRows = Object.fromEntries(rows.map((_, r): [string, [number, number]] => [String(r), [2, 6]]));
    const { chart } = chartOf(rows, { repeatGroups: [repeat(groupRows, 2 + next(2))] });
    const expanded = expandRepeats(chart);
    const want = new Map<number, number>();
    referenceWalk({
      rows: expanded.rows,
      widths: expanded.rows.map((row) => row.length),
      knittingMode: chart.knittingMode,
      roundForm: chart.roundForm,
      library: chart.stitchLibrary,
      onYarnOverDepth: (row, col, depth) => {
        const key = row * 65536 + expandedToSourceColumn(expanded, row, col);
        want.set(key, Math.max(depth, want.get(key) ?? 0));
      },
    });
    assert.deepEqual([...chartProblemsReport(chart).yarnOverDepths], [...want], `chart ${n}: ${rows.join(' / ')}`);
  }
});

function cellText(cell: ChartCell): string {
  if (cell.type === 'stitch') return cell.stitchId;
  return cell.type === 'continuation' ? '>' : '.';
}

// The reference: the walk as first written, one allocation per loop list and row.
type YarnOvers = readonly number[] | undefined;

/** The live loops in needle order from the left: who made each one ((row + 1) x 65536 +
 *  column, so cast-on loops are their own index) and the yarn overs riding on it (null while
 *  no loop carries any, which is most charts). */
interface Loops {
  readonly makers: Int32Array;
  readonly yarnOvers: YarnOvers[] | null;
}

const NO_TURN = -1;

/** Walks the rows and answers every loop-flow problem, sorted by row and then by column. */
function referenceWalk(input: WalkInput): ChartProblem[] {
  const { rows, widths, knittingMode: mode, roundForm, library } = input;
  const round = mode === 'round';
  if (round && !isRoundForm(roundForm)) throw new Error('round chart has no valid round form');
  if (!round && roundForm !== null) throw new Error('flat-knitted chart carries a round form');
  const slideMode = isSlideMode(mode);

  const problems: ChartProblem[] = [];
  const report = (
    row: number,
    from: number,
    to: number,
    name: string,
    params: Record<string, string | number>,
    severity: ProblemSeverity = 'placement',
    count?: number,
  ): void => {
    problems.push(makeProblem(row, from, to, severity, name, params, count));
  };
  const lastCol = (row: number): number => Math.max(0, widths[row]! - 1);

  const factsById = new Map<string, IdFacts>();
  const facts = (id: string): IdFacts => {
    let known = factsById.get(id);
    if (known === undefined) {
      known = idFacts(id, library);
      factsById.set(id, known);
    }
    return known;
  };

  const numRows = rows.length;
  // Row facts.
  const holdsStitch = rows.map((cells, r) => {
    for (let c = 0; c < widths[r]!; c++) if (cells[c]!.type === 'stitch') return true;
    return false;
  });
  const nextStitchRow = new Int32Array(numRows);
  for (let r = numRows - 1, next = -1; r >= 0; r--) {
    nextStitchRow[r] = next;
    if (holdsStitch[r]) next = r;
  }

  // Cast-on loops: one per loop row 0 works.
  let castOnLoops = 0;
  let castOnOnly = numRows > 0 && holdsStitch[0]!;
  if (numRows > 0) {
    const cells = rows[0]!;
    for (let c = 0; c < widths[0]!; c++) {
      const cell = cells[c]!;
      if (cell.type !== 'stitch') continue;
      const f = facts(cell.stitchId);
      if (!f.castOn) castOnOnly = false;
      castOnLoops += f.stitch?.consumed ?? 0;
    }
  }
  let loops: Loops = { makers: Int32Array.from({ length: castOnLoops }, (_, i) => i), yarnOvers: null };

  if (round && roundForm === 'flat' && castOnLoops === 0 && !castOnOnly) {
    const first = holdsStitch.indexOf(true);
    if (first >= 0) report(first, 0, lastCol(first), 'flat_zero_cast_on', { row: first + 1 });
  }

  let leftward = numRows === 0 || round || isRightSideRow(mode, 0);
  let cursor = leftward ? loops.makers.length : 0;
  // Open turn block: the pass width that last worked each loop index, and the grown ones.
  const blockWidth = new Map<number, number>();
  const grown = new Set<number>();
  let nestedReported = false;
  let consecutiveTurns = 0;
  let lastTurnRow = NO_TURN;
  let lastTurnCol = NO_TURN;
  // The facts of each cell of the current row, looked up once for both passes over it.
  const cellFacts: (IdFacts | undefined)[] = [];

  for (let r = 0; r < numRows; r++) {
    const cells = rows[r]!;
    const width = widths[r]!;
    const rowNumber = r + 1;
    const liveCount = loops.makers.length;

    // Loops the row works and makes, its turn symbols and its stitch cells.
    let x = 0;
    let made = 0;
    let laysYarnOvers = false;
    let stitchCells = 0;
    let allBindOff = true;
    const turnCols: number[] = [];
    for (let c = 0; c < width; c++) {
      const cell = cells[c]!;
      if (cell.type !== 'stitch') continue;
      stitchCells++;
      const f = facts(cell.stitchId);
      cellFacts[c] = f;
      if (!f.bindOff) allBindOff = false;
      if (f.turn) turnCols.push(c);
      else if (f.stitch !== undefined) {
        x += f.stitch.consumed;
        made += f.stitch.produced;
        if (f.stitch.laysYarnOver) laysYarnOvers = true;
      }
    }
    const turnRow = turnCols.length > 0;

    // Loops available on the side the yarn is, and where the row starts working them. A
    // row that works more loops than there are starts before the list (when worked
    // leftward) or runs past its end; loops outside the list are absent, never read.
    const available = leftward ? cursor : liveCount - cursor;
    const start = leftward ? cursor - x : cursor;
    const aligned = turnRow || x === available;
    const barBase = aligned ? start : 0;
    let failed = false;

    // Turn checks.
    if (turnRow) {
      const turnCol = turnCols[0]!;
      if (slideMode) {
        report(r, turnCol, turnCols.at(-1)!, 'turn_in_slide_mode', { row: rowNumber });
        failed = true;
      } else if (turnCols.length > 1) {
        report(r, turnCols[1]!, turnCols.at(-1)!, 'turn_multiple', { row: rowNumber, count: turnCols.length });
        failed = true;
      } else {
        const id = (cells[turnCol] as Extract<ChartCell, { type: 'stitch' }>).stitchId;
        const expected = leftward ? 'turnl' : 'turnr';
        const params: Record<string, string | number> = { row: rowNumber };
        let check: string | undefined;
        if (id !== expected) {
          check = leftward ? 'turn_wrong_leftward' : 'turn_wrong_rightward';
          params.expected = expected;
        } else if (stitchBeyond(cells, width, turnCol, leftward)) check = 'turn_not_last';
        else if (stitchCells === 1) check = 'turn_without_stitch';
        else if (round && r === 0) check = 'turn_on_cast_on_round';
        else if (!round && x === available) check = 'turn_holds_nothing';
        if (check !== undefined) {
          report(r, turnCol, turnCol, check, params);
          failed = true;
        }
      }
    }

    // Passes in the round.
    if (round && !failed) {
      if (!turnRow && !leftward) {
        if (consecutiveTurns % 2 === 1) {
          report(lastTurnRow, lastTurnCol, lastTurnCol, 'round_block_odd', { row: lastTurnRow + 1 });
        } else {
          report(r, 0, lastCol(r), 'round_backward_pass', { row: rowNumber });
        }
        failed = true;
      } else if (turnRow && r === numRows - 1) {
        report(r, turnCols[0]!, turnCols[0]!, 'round_ends_on_turn', { row: rowNumber });
        failed = true;
      }
    }

    // Stitch checks, in column order; `worked` counts the loops worked so far. The
    // loops made are written in column order, with the yarn overs they carry.
    const madeBy = new Int32Array(made);
    const madeOvers: YarnOvers[] | null =
      aligned && loops.yarnOvers !== null ? new Array<YarnOvers>(made).fill(undefined) : null;
    const madeOwn: YarnOvers[] | null = laysYarnOvers ? new Array<YarnOvers>(made).fill(undefined) : null;
    let madeCount = 0;
    let worked = 0;
    let overCol = -1;
    for (let c = 0; c < width; c++) {
      const cell = cells[c]!;
      if (cell.type !== 'stitch') continue;
      const f = cellFacts[c]!;
      if (f.turn) continue;
      const stitch = f.stitch;
      if (stitch === undefined) {
        report(r, c, c, 'unknown_stitch', { row: rowNumber, stitch: cell.stitchId });
        continue;
      }
      if (overCol < 0 && worked + stitch.consumed > available) overCol = c;
      const from = start + worked;
      let passOn = false;
      if (aligned && loops.yarnOvers !== null) {
        const depth = mostYarnOvers(loops, from, stitch.consumed);
        if (depth > 0) input.onYarnOverDepth?.(r, c, depth);
        if (depth > stitch.yarnOverLimit) {
          report(r, c, c, stitch.yarnOverLimit === 0 ? 'on_yarn_over' : 'on_two_yarn_overs', {
            row: rowNumber,
            stitch: cell.stitchId,
          });
        } else if (stitch.produced < stitch.consumed && sharesYarnOver(loops, from, stitch.consumed)) {
          report(r, c, c, 'joins_one_yarn_over', { row: rowNumber, stitch: cell.stitchId });
        } else {
          passOn = stitch.passesYarnOvers && depth > 0;
        }
      }
      worked += stitch.consumed;
      if (stitch.lifted && !hasBar(loops, barBase + worked)) {
        report(r, c, c, 'no_bar', { row: rowNumber, stitch: cell.stitchId });
      }
      const maker = (r + 1) * ID_STRIDE + c;
      const own: YarnOvers = stitch.laysYarnOver ? [r * ID_STRIDE + c] : undefined;
      for (let i = 0; i < stitch.produced; i++) {
        madeBy[madeCount] = maker;
        if (passOn && i < stitch.consumed) madeOvers![madeCount] = loopOvers(loops, from + i);
        if (own !== undefined) madeOwn![madeCount] = own;
        madeCount++;
      }
    }

    // Counts.
    if (overCol >= 0) {
      const count = worked - available;
      report(r, overCol, lastCol(r), 'row_over', { row: rowNumber, prev: r, count }, 'over', count);
      failed = true;
    } else if (worked < available && !turnRow) {
      const count = available - worked;
      report(r, width, width + count - 1, 'row_under', { row: rowNumber, prev: r, count }, 'under', count);
      failed = true;
    }

    // Nested turn blocks: a narrower pass over loops a wider pass of the block worked.
    if (turnRow && !failed) {
      let nested = false;
      for (let i = start; i < start + x; i++) {
        const before = blockWidth.get(i);
        if (before !== undefined) {
          if (x > before) grown.add(i);
          else if (x < before && grown.has(i)) nested = true;
        }
        blockWidth.set(i, x);
      }
      if (nested && !nestedReported) {
        report(r, turnCols[0]!, turnCols[0]!, 'nested_turn_block', { row: rowNumber });
        nestedReported = true;
      }
    } else if (!turnRow) {
      blockWidth.clear();
      grown.clear();
      nestedReported = false;
    }

    // The run of turn rows.
    if (turnRow && !failed) {
      consecutiveTurns++;
      lastTurnRow = r;
      lastTurnCol = turnCols[0]!;
    } else {
      consecutiveTurns = 0;
      lastTurnRow = NO_TURN;
      lastTurnCol = NO_TURN;
    }

    // Advance.
    if (failed) {
      // The flow restarts from this row's loops, without yarn overs carried from below.
      loops = { makers: madeBy, yarnOvers: madeOwn };
      leftward = round || isRightSideRow(mode, r + 1);
      cursor = leftward ? madeBy.length : 0;
    } else {
      loops = replaced(loops, start, worked, madeBy, withOwn(madeOvers, madeOwn));
      cursor = leftward ? start : start + madeBy.length;
      const transition = rowTransition(mode, r);
      if (turnRow || transition === 'turn') leftward = !leftward;
      else if (transition === 'slide') cursor = leftward ? loops.makers.length : 0;
      else cursor = loops.makers.length;
    }

    // Full bind-off.
    if (stitchCells > 0 && allBindOff) {
      const above = nextStitchRow[r]!;
      if (above >= 0) report(above, 0, lastCol(above), 'above_full_bind_off', { row: above + 1, below: rowNumber });
      else if (roundForm === 'hat') report(r, 0, lastCol(r), 'hat_bind_off', { row: rowNumber });
    }
  }

  if (numRows > 0 && cursor !== 0 && cursor !== loops.makers.length) {
    report(numRows - 1, 0, lastCol(numRows - 1), 'ends_inside_turn_block', { row: numRows }, 'under');
  }
  const endedOnTwo = new Set<number>();
  loops.yarnOvers?.forEach((overs, i) => {
    const maker = loops.makers[i]!;
    if (overs === undefined || overs.length < 2 || endedOnTwo.has(maker)) return;
    endedOnTwo.add(maker);
    const row = Math.floor(maker / ID_STRIDE) - 1;
    const col = maker % ID_STRIDE;
    report(row, col, col, 'ends_on_two_yarn_overs', { row: row + 1 });
  });

  // Stable: problems of one row and column keep the order they were found in.
  return problems.sort((a, b) => a.row - b.row || a.fromCol - b.fromCol);
}

/** The list with `count` loops from `start` replaced by the loops a row made. */
function replaced(loops: Loops, start: number, count: number, makers: Int32Array, overs: YarnOvers[] | null): Loops {
  const total = loops.makers.length;
  if (start === 0 && count === total) return { makers, yarnOvers: overs };
  const next = new Int32Array(total - count + makers.length);
  next.set(loops.makers.subarray(0, start), 0);
  next.set(makers, start);
  next.set(loops.makers.subarray(start + count), start + makers.length);
  if (loops.yarnOvers === null && overs === null) return { makers: next, yarnOvers: null };
  const below = loops.yarnOvers ?? new Array<YarnOvers>(total).fill(undefined);
  const mine = overs ?? new Array<YarnOvers>(makers.length).fill(undefined);
  return { makers: next, yarnOvers: below.slice(0, start).concat(mine, below.slice(start + count)) };
}

/** Carried yarn overs followed by the stitch's own, per loop made. */
function withOwn(carried: YarnOvers[] | null, own: YarnOvers[] | null): YarnOvers[] | null {
  if (own === null) return carried;
  if (carried === null) return own;
  return carried.map((overs, i) => {
    const mine = own[i];
    if (mine === undefined) return overs;
    return overs === undefined ? mine : [...overs, ...mine];
  });
}

/** The yarn overs on the loop at an index; none outside the list (a row working loops that
 *  are not there). */
function loopOvers(loops: Loops, index: number): YarnOvers {
  if (loops.yarnOvers === null || index < 0 || index >= loops.makers.length) return undefined;
  return loops.yarnOvers[index];
}

function mostYarnOvers(loops: Loops, from: number, count: number): number {
  let most = 0;
  for (let i = from; i < from + count; i++) most = Math.max(most, loopOvers(loops, i)?.length ?? 0);
  return most;
}

/** Whether two of the loops carry the same yarn over (both loops of one sl2yo). */
function sharesYarnOver(loops: Loops, from: number, count: number): boolean {
  const seen = new Set<number>();
  for (let i = from; i < from + count; i++) {
    const overs = loopOvers(loops, i);
    if (overs === undefined) continue;
    for (const id of new Set(overs)) {
      if (seen.has(id)) return true;
      seen.add(id);
    }
  }
  return false;
}

/** A bar runs between the loop at index and the one before it when both exist and two
 *  different stitches made them. */
function hasBar(loops: Loops, index: number): boolean {
  const { makers } = loops;
  return index >= 1 && index < makers.length && makers[index] !== makers[index - 1];
}
