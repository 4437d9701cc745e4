// Passes: the chart's rows in the order the yarn works them, with the loops each stitch
// consumes and produces, plus the added cast-on and closing passes.
import {
  expandRepeats,
  expandedChartView,
  hasTurnStitches,
  isRightSideRow,
  isTurnStitch,
  lookupStitch,
  parseCableId,
  cableFaces,
  rowEndTransition,
  type ChartCell,
  type StitchDefinition,
} from '../chart-model/api.ts';
import { computeChartProblems } from '../chart-problems/api.ts';
import { tableSketch } from './template-table.ts';
import { MAX_STITCH_LOOPS, type TopologyChart } from './topology-chart.ts';

export type PassSide = 'RS' | 'WS';
export type PassContinuation = 'selvedge-turn' | 'slide' | 'seam-wrap' | 'mid-course-turn';

export interface ChartCellRef {
  readonly row: number;
  readonly col: number;
  readonly stitchId: string;
}

export interface PassStitch {
  stitchId: string;
  readonly chartCell?: ChartCellRef;
  readonly yarnId: string;
  readonly consumes: number;
  readonly produces: number;
  readonly inputPorts?: readonly number[];
  readonly depthSign?: 1 | -1;
  readonly cableTravel?: number;
  readonly cableSpanId?: number;
  readonly cableInputCol?: number;
  tangleId?: string;
}

export interface Pass {
  readonly stitches: PassStitch[];
  readonly side: PassSide;
  readonly continuation: PassContinuation;
  readonly heightScale: number;
}

interface FrontierLoop {
  readonly yarnId: string;
  readonly producer: number;
  readonly yarnOvers: number;
}

export const BIND_OFF_VARIANTS: ReadonlySet<string> = new Set(['bol', 'bor', 'bole', 'bore']);

export function isBindOffVariant(id: string): boolean {
  return BIND_OFF_VARIANTS.has(id);
}

export function passHeightScale(stitches: readonly { stitchId: string }[]): number {
  if (stitches.length === 0) return 1;
  if (stitches.every((s) => s.stitchId === 'co')) return 0.5;
  if (stitches.every((s) => isBindOffVariant(s.stitchId))) return 0.5;
  return 1;
}

export interface ExpandedTopologyChart {
  readonly chart: TopologyChart;
  readonly rows: readonly (readonly ChartCell[])[];
  readonly sourceCols: readonly (readonly number[])[];
}

/** The start of topology building: yarns, problems, then repeat expansion. */
export function refuseAndExpand(chart: TopologyChart): ExpandedTopologyChart {
  if (chart.yarns.length === 0) throw new Error('buildFabricTopology: chart has no yarns');
  const problems = computeChartProblems(chart);
  if (problems.length > 0) throw new Error(`chart cannot be knitted: ${problems.map((p) => p.message).join('; ')}`);
  const expansion = expandRepeats(chart);
  const view = expandedChartView(chart, expansion);
  return { chart: view, rows: expansion.rows, sourceCols: expansion.sourceCols };
}

function checkLoopCount(definition: StitchDefinition, col: number, row: number): void {
  for (const count of [definition.stitchesConsumed, definition.stitchesProduced]) {
    if (!(Number.isInteger(count) && count >= 0 && count <= MAX_STITCH_LOOPS)) {
      throw new Error(
        `chart cell (${col}, ${row}) holds stitch ${JSON.stringify(definition.id)} working ${definition.stitchesConsumed} -> ${definition.stitchesProduced} loops; a stitch works at most ${MAX_STITCH_LOOPS}`,
      );
    }
  }
}

function endReplaced(pass: PassStitch[]): void {
  if (pass.length === 0) return;
  const end = pass[0]!.stitchId === 'bor' ? pass[pass.length - 1]! : pass[0]!;
  if (!isBindOffVariant(end.stitchId) || end.stitchId.endsWith('e')) return;
  const key = `${end.stitchId}e`;
  if (tableSketch(key) === null) throw new Error(`bind-off end ${key} has no tangle`);
  const suffix = end.tangleId?.includes('~') ? end.tangleId.slice(end.tangleId.indexOf('~')) : '';
  end.stitchId = key;
  if (end.tangleId !== undefined) end.tangleId = key + suffix;
}

/** Passes of an expanded chart (refusals already run). */
export function buildPasses(expanded: ExpandedTopologyChart): Pass[] {
  const { chart, rows, sourceCols } = expanded;
  const mode = chart.knittingMode;
  const library = chart.stitchLibrary;
  const turnChart = hasTurnStitches(chart);
  const round = mode === 'round';
  const rowPasses: Pass[] = [];
  let frontier: FrontierLoop[] = [];
  let cursor = 0;
  let side: PassSide = isRightSideRow(mode, 0) ? 'RS' : 'WS';
  let firstRowYarns: string[] = [];

  for (let f = 0; f < rows.length; f++) {
    const cells = rows[f]!;
    const stitches: PassStitch[] = [];
    let turned = false;
    let col = 0;
    let consumed = 0;
    while (col < cells.length) {
      const cell = cells[col]!;
      if (cell.type !== 'stitch') {
        col++;
        continue;
      }
      if (isTurnStitch(cell.stitchId)) {
        turned = true;
        col++;
        continue;
      }
      const definition = lookupStitch(cell.stitchId, library);
      if (definition === undefined) {
        throw new Error(`chart cell (${col}, ${f}) holds unknown stitch ${JSON.stringify(cell.stitchId)}`);
      }
      checkLoopCount(definition, col, f);
      const source = sourceCols[f]?.[col];
      if (source === undefined) throw new Error(`missing source column for chart cell (${col}, ${f})`);
      const chartCell: ChartCellRef = { row: f, col: source, stitchId: cell.stitchId };
      const span = parseCableId(cell.stitchId);
      if (span !== null) {
        const n = span.left + span.right;
        const { stitchesConsumed: c, stitchesProduced: p, width: w } = definition;
        if (n !== c || n !== p || n !== w)
          throw new Error(`cable ${cell.stitchId}: mesh n=${n} vs library ${c}/${p}/w${w}`);
        cableFaces(span).forEach((face) => {
          stitches.push({
            stitchId: face.contentStitchId,
            chartCell,
            yarnId: cell.yarnId,
            consumes: 1,
            produces: 1,
            inputPorts: [consumed + face.inputPortLocal],
            depthSign: face.depthSign,
            cableTravel: face.travel,
            cableSpanId: f * 65536 + col,
            cableInputCol: face.inputPortLocal,
          });
        });
        consumed += n;
      } else {
        let stitchId = cell.stitchId;
        if (stitchId === 'bo') stitchId = (turnChart ? side === 'RS' : side === 'WS') ? 'bor' : 'bol';
        stitches.push({
          stitchId,
          chartCell,
          yarnId: cell.yarnId,
          consumes: definition.stitchesConsumed,
          produces: definition.stitchesProduced,
        });
        consumed += definition.stitchesConsumed;
      }
      col += Math.max(1, definition.width);
    }
    const allBindOff = stitches.length > 0 && stitches.every((s) => isBindOffVariant(s.stitchId));
    if (!allBindOff) {
      for (let i = 0; i < stitches.length && isBindOffVariant(stitches[i]!.stitchId); i++)
        stitches[i]!.stitchId = 'bor';
      for (let i = stitches.length - 1; i >= 0 && isBindOffVariant(stitches[i]!.stitchId); i--) {
        stitches[i]!.stitchId = 'bol';
      }
    }
    const start = f === 0 ? 0 : side === 'RS' ? cursor - consumed : cursor;
    if (f > 0 && (start < 0 || start + consumed > frontier.length)) {
      throw new Error(`pass ${f} consumes [${start}, ${start + consumed}) of a ${frontier.length}-loop frontier`);
    }
    const produced: FrontierLoop[] = [];
    let slot = start;
    for (const stitch of stitches) {
      const definition =
        stitch.cableSpanId === undefined ? lookupStitch(stitch.chartCell!.stitchId, library) : undefined;
      const loops: number[] = [];
      if (stitch.inputPorts !== undefined)
        loops.push(f === 0 ? 0 : (frontier[start + stitch.inputPorts[0]!]?.yarnOvers ?? 0));
      else for (let k = 0; k < stitch.consumes; k++) loops.push(f === 0 ? 0 : (frontier[slot + k]?.yarnOvers ?? 0));
      if (loops.some((n) => n > 0)) {
        const parts: number[] = [];
        loops.forEach((n, k) => {
          for (let r = 0; r < n; r++) parts.push(k);
        });
        stitch.tangleId = `${stitch.stitchId}~${parts.join('.')}`;
      }
      const lays = definition?.laysYarnOver === true;
      const carries = lays || definition?.carriesLoop === true;
      for (let j = 0; j < stitch.produces; j++) {
        produced.push({
          yarnId: stitch.yarnId,
          producer: f,
          yarnOvers: (carries ? (loops[j] ?? 0) : 0) + (lays ? 1 : 0),
        });
      }
      slot += stitch.consumes;
    }
    if (allBindOff) endReplaced(stitches);
    const transition = rowEndTransition(mode, f);
    const continuation: PassContinuation = turned
      ? 'mid-course-turn'
      : transition === 'turn'
        ? 'selvedge-turn'
        : transition === 'slide'
          ? 'slide'
          : 'seam-wrap';
    rowPasses.push({ stitches, side, continuation, heightScale: passHeightScale(stitches) });
    if (f === 0) {
      firstRowYarns = stitches.flatMap((s) => Array.from({ length: s.consumes }, () => s.yarnId));
      frontier = produced;
      cursor = side === 'RS' ? 0 : produced.length;
    } else {
      frontier = [...frontier.slice(0, start), ...produced, ...frontier.slice(start + consumed)];
      cursor = side === 'RS' ? start : start + produced.length;
    }
    if (turned) {
      side = side === 'RS' ? 'WS' : 'RS';
    } else {
      if (transition === 'turn') side = side === 'RS' ? 'WS' : 'RS';
      cursor = side === 'RS' ? frontier.length : 0;
    }
  }

  const passes: Pass[] = [];
  const continuationOfAdded: PassContinuation = round ? 'seam-wrap' : 'selvedge-turn';
  const firstIsCastOn =
    rows.length > 0 && rowPasses[0]!.stitches.length > 0 && rowPasses[0]!.stitches.every((s) => s.stitchId === 'co');
  if (!firstIsCastOn) {
    const stitches: PassStitch[] = firstRowYarns.map((yarnId) => ({
      stitchId: 'co',
      yarnId,
      consumes: 0,
      produces: 1,
    }));
    passes.push({ stitches, side: 'RS', continuation: continuationOfAdded, heightScale: 0.5 });
  }
  passes.push(...rowPasses);
  const last = passes[passes.length - 1]!;
  const closedByChart = last.stitches.length > 0 && last.stitches.every((s) => isBindOffVariant(s.stitchId));
  if (!closedByChart) {
    const slid = rows.length > 0 && rowEndTransition(mode, rows.length - 1) === 'slide';
    const closingWS = turnChart ? last.side !== 'RS' : (last.side === 'RS') !== slid;
    const hat = round && chart.roundForm === 'hat';
    const variant = hat ? 'cinch' : closingWS ? 'bor' : 'bol';
    const stitches: PassStitch[] = frontier.map((loop) => {
      const stitch: PassStitch = { stitchId: variant, yarnId: loop.yarnId, consumes: 1, produces: 0 };
      if (loop.yarnOvers > 0)
        stitch.tangleId = `${variant}~${Array.from({ length: loop.yarnOvers }, () => '0').join('.')}`;
      return stitch;
    });
    if (!hat) endReplaced(stitches);
    passes.push({ stitches, side: closingWS ? 'WS' : 'RS', continuation: continuationOfAdded, heightScale: 0.5 });
  }
  return passes;
}
