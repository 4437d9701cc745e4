// Why the yarn simulation cannot start, could not start or stopped: the one notice the
// simulation tab shows, chosen from the simulation state and from the chart's figures, and
// its texts in the current language. The chart's figures (problems, turn stitches, physical
// size) are taken once per chart change. Pure apart from the translation it is handed.
import {
  chartHasTurns,
  expandedTotals,
  type ChartProblem,
  type ChartReader,
  type KnittingMode,
} from '../chart-model/api.ts';
import { settlePercent, simRunBlock } from '../sim-orchestration/api.ts';
import { simCellLimit, simEnginesRun, trimSentence, type SimFailureReason } from '../sim-backend/api.ts';
import type { StretchSite, TeskSimStateImpl } from '../store-tesk-sim/api.ts';

/** What the start check and the size line need of a chart. */
export interface ChartFigures {
  readonly problems: readonly ChartProblem[];
  readonly round: boolean;
  /** Round mode with a turn stitch somewhere (not looked for in flat modes). */
  readonly roundShortRows: boolean;
  /** All rows, horizontal repeats written out. */
  readonly cells: number;
  /** The widest physical row. */
  readonly widest: number;
  readonly rows: number;
}

type FiguresChart = ChartReader & {
  readonly knittingMode: KnittingMode;
  readonly revision: number;
  chartProblems(): readonly ChartProblem[];
};

export function chartFigures(chart: FiguresChart): ChartFigures {
  const round = chart.knittingMode === 'round';
  const { cellCount, maxWidth } = expandedTotals(chart);
  return {
    problems: chart.chartProblems(),
    round,
    roundShortRows: round && chartHasTurns(chart),
    cells: cellCount,
    widest: maxWidth,
    rows: chart.numRows,
  };
}

/** The figures of the chart as it is now, worked out again only after it changed. */
export class ChartFiguresCache {
  private kept: { chart: FiguresChart; revision: number; figures: ChartFigures } | null = null;

  get(chart: FiguresChart): ChartFigures {
    const kept = this.kept;
    if (kept !== null && kept.chart === chart && kept.revision === chart.revision) return kept.figures;
    const figures = chartFigures(chart);
    this.kept = { chart, revision: chart.revision, figures };
    return figures;
  }
}

export interface SimNotice {
  readonly level: 'error' | 'warning';
  readonly title: string;
  readonly label: string;
  readonly sentence: string;
  readonly action: string;
}

export interface NoticeTexts {
  t(key: string, params?: Record<string, string | number>): string;
  formatNumber(value: number, options?: Intl.NumberFormatOptions): string;
  /** A chart problem's message in the current language. */
  problemMessage(problem: ChartProblem): string;
  /** Where a stretched piece of yarn lies, in words. */
  stretchSiteName(site: StretchSite): string;
  /** The maker's support address; empty: the report and reload actions end before naming it. */
  readonly supportEmail: string;
}

export type NoticeState = Pick<
  TeskSimStateImpl,
  | 'stage'
  | 'simCrashed'
  | 'simCrashReason'
  | 'webgpuProbed'
  | 'webgpuAvailable'
  | 'webgpuUnavailable'
  | 'simEngine'
  | 'simFailure'
  | 'simFailureReason'
  | 'simTier'
  | 'params'
  | 'simVertCount'
  | 'simStretchLimitRatio'
  | 'simStretchSite'
  | 'simStretchDrawn'
>;

const P = 'tesk_props.sim.';
const CONDITION_IDS = new Set([
  'no_webgpu',
  'no_adapter',
  'no_adapter_reason',
  'device_refused',
  'device_refused_plain',
  'device_lost',
  'device_lost_plain',
  'adapter_too_small',
  'tier_unsupported',
  'tier_differs',
  'open_failed',
  'device_error',
  'device_error_on',
  'read_failed',
]);

function custom(sentence: string, label: SimFailureReason['label'], actionText: string): SimFailureReason {
  return { label, sentence, action: { kind: 'custom', text: actionText } };
}

/** The start check (stage off): what in the chart keeps the simulation from starting. */
export function startCheck(
  figures: ChartFigures,
  state: Pick<NoticeState, 'simTier' | 'params'>,
  texts: NoticeTexts,
): SimFailureReason | null {
  const { t } = texts;
  const problems = figures.problems;
  if (problems.length > 0) {
    const message = trimSentence(texts.problemMessage(problems[0]!));
    const sentence =
      problems.length > 1
        ? t(`${P}notice.reason.chart_problem_more`, { message, count: texts.formatNumber(problems.length - 1) })
        : t(`${P}notice.reason.chart_problem`, { message });
    return custom(sentence, 'Chart', t(`${P}notice.do.fix_chart`));
  }
  if (figures.roundShortRows) return custom(t(`${P}round_short_rows`), 'Chart', t(`${P}notice.do.work_flat`));
  const subdivision = state.params.subdivisionMultiplier;
  const limit = simCellLimit(state.simTier, subdivision);
  if (figures.cells > limit) {
    const sentence = t(`${P}notice.reason.too_many_cells`, {
      cells: texts.formatNumber(figures.cells),
      limit: texts.formatNumber(limit),
      subdivision: texts.formatNumber(subdivision),
    });
    return custom(sentence, 'Chart', t(`${P}notice.do.smaller_or_subdivision`));
  }
  return null;
}

/** The run check (any stage but off): what in the composed yarn keeps it from running. */
export function runCheck(state: NoticeState, texts: NoticeTexts): SimFailureReason | null {
  const { t } = texts;
  const block = simRunBlock(state);
  if (block === null) return null;
  if (block.kind === 'too-many-points') {
    const sentence = t(`${P}notice.reason.too_many_points`, {
      points: texts.formatNumber(block.points),
      limit: texts.formatNumber(block.limit),
    });
    return custom(sentence, 'Yarn', t(`${P}notice.do.smaller_or_fullness`));
  }
  const oneDigit = (value: number) => texts.formatNumber(value, { maximumFractionDigits: 1 });
  const sentence = t(`${P}notice.reason.yarn_too_long`, {
    site: texts.stretchSiteName(block.site),
    times: oneDigit(block.timesLonger),
    limit: oneDigit(block.limitTimes),
  });
  return custom(sentence, 'Yarn', t(`${P}notice.do.check_stretch`));
}

const BLOCKED = `${P}notice.title.blocked`;

/** The reason to show and its title key, the first rule that applies winning; null: none. */
export function noticeReason(
  state: NoticeState,
  figures: ChartFigures | null,
  texts: NoticeTexts,
): { titleKey: string; reason: SimFailureReason } | null {
  if (state.simCrashed) {
    return {
      titleKey: `${P}step_failed_title`,
      reason: state.simCrashReason ?? missing('A lost graphics device was recorded without its reason.'),
    };
  }
  if (!state.webgpuProbed) return null;
  // Without a GPU engine the CPU kernels run; the tab names the engine instead.
  if (!simEnginesRun(state)) {
    return {
      titleKey: BLOCKED,
      reason:
        state.webgpuUnavailable ?? missing('The startup check found the simulation cannot run, without recording why.'),
    };
  }
  if (state.simFailure !== null) {
    return {
      titleKey: state.simFailure === 'start' ? `${P}start_failed_title` : `${P}step_failed_title`,
      reason: state.simFailureReason ?? missing('A failed simulation start or step was recorded without its reason.'),
    };
  }
  const own =
    state.stage === 'off' ? (figures === null ? null : startCheck(figures, state, texts)) : runCheck(state, texts);
  return own === null ? null : { titleKey: BLOCKED, reason: own };
}

// The simulation guarantees every failure carries its reason; one without is a fault of ours.
function missing(message: string): never {
  throw new Error(message);
}

function labelKey(label: string): string {
  return `${P}notice.label.${label.toLowerCase().replace(/ /g, '_')}`;
}

function actionText(reason: SimFailureReason, texts: NoticeTexts): string {
  const { t } = texts;
  const { kind, text } = reason.action;
  if (kind === 'custom') return text ?? '';
  if (kind === 'report' || kind === 'reload') {
    return texts.supportEmail === ''
      ? t(`${P}notice.action.${kind}_plain`)
      : t(`${P}notice.action.${kind}`, { email: texts.supportEmail });
  }
  return t(`${P}notice.action.${kind === 'new-device' ? 'new_device' : 'update_browser'}`);
}

/** The notice of a reason in the current language; a condition it does not know keeps the
 *  reason's English sentence. */
export function noticeText(titleKey: string, reason: SimFailureReason, texts: NoticeTexts): SimNotice {
  const condition = reason.condition;
  const sentence =
    condition !== undefined && CONDITION_IDS.has(condition.id)
      ? texts.t(`${P}notice.condition.${condition.id}`, condition.values)
      : reason.sentence;
  return {
    level: 'error',
    title: texts.t(titleKey),
    label: texts.t(labelKey(reason.label)),
    sentence,
    action: actionText(reason, texts),
  };
}

/** The notice the simulation tab shows now, or null. */
export function simNotice(state: NoticeState, figures: ChartFigures | null, texts: NoticeTexts): SimNotice | null {
  const chosen = noticeReason(state, figures, texts);
  return chosen === null ? null : noticeText(chosen.titleKey, chosen.reason, texts);
}

/** "Settling…" or "Settling… 0.040%": more fraction digits for tiny fractions. The run's
 *  progress words the same figure with its own keys. */
export function settlingText(
  fraction: number,
  texts: Pick<NoticeTexts, 't' | 'formatNumber'>,
  keys: { none: string; some: string } = { none: `${P}settling`, some: `${P}settling_percent` },
): string {
  const fixed = settlePercent(fraction);
  if (!(fraction > 0)) return texts.t(keys.none);
  const digits = fixed.split('.')[1]?.length ?? 0;
  const shown = texts.formatNumber(Number(fixed), { minimumFractionDigits: digits, maximumFractionDigits: digits });
  return texts.t(keys.some, { percent: shown });
}
