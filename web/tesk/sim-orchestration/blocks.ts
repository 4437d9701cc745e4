// What stops the simulation from starting (chart problems, short rows in the round, too many
// cells) or from running (too many yarn points, yarn stretched past its limit). Pure.
import { chartHasTurns, expandedCellCount, type ChartReader, type ChartProblem } from '../chart-model/api.ts';
import type { StretchDrawn, StretchSite, TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { simCellLimit, tierLimits } from '../sim-backend/api.ts';

export type SimStartBlock =
  | { kind: 'chart-problem' }
  | { kind: 'round-short-rows' }
  | { kind: 'too-many-cells'; cells: number; limit: number };

export type SimRunBlock =
  | { kind: 'too-many-points'; points: number; limit: number }
  | { kind: 'too-long'; site: StretchSite; timesLonger: number; limitTimes: number };

export type StartBlockChart = ChartReader & { chartProblems(): readonly ChartProblem[] };

export function simStartBlock(
  chart: StartBlockChart,
  state: Pick<TeskSimStateImpl, 'simTier' | 'params'>,
): SimStartBlock | null {
  if (chart.chartProblems().length > 0) return { kind: 'chart-problem' };
  if (chart.knittingMode === 'round' && chartHasTurns(chart)) return { kind: 'round-short-rows' };
  const cells = expandedCellCount(chart);
  const limit = simCellLimit(state.simTier, state.params.subdivisionMultiplier);
  if (cells > limit) return { kind: 'too-many-cells', cells, limit };
  return null;
}

export function simRunBlock(
  state: Pick<
    TeskSimStateImpl,
    'simTier' | 'simVertCount' | 'simStretchLimitRatio' | 'simStretchSite' | 'simStretchDrawn'
  >,
): SimRunBlock | null {
  const limit = tierLimits(state.simTier).maxSimVerts;
  if (state.simVertCount > limit) return { kind: 'too-many-points', points: state.simVertCount, limit };
  if (state.simStretchLimitRatio >= 1) {
    const site = state.simStretchSite;
    const drawn: StretchDrawn | null = state.simStretchDrawn;
    if (site === null || drawn === null) {
      throw new Error('A stretch over the limit was recorded without its stitch and its lengths.');
    }
    return { kind: 'too-long', site, timesLonger: drawn.timesLonger, limitTimes: drawn.limitTimes };
  }
  return null;
}
