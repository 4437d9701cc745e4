// When a selection command can run, and why not: the target its scope needs (the raw or the
// effective rectangle, the clipboard, the mounted canvas), the half of the cells the affect
// leaves it, and for Reverse Rows the rows that shape. Pure over a small view of the canvas,
// so the rules are tested without a page.
import type { Affect } from '../chart-model/api.ts';
import type { SelectionScope } from '../ui-chart-canvas/api.ts';

/** What the rules ask of the canvas. */
export interface RuleCanvas {
  hasSelection(): boolean;
  selectionTouchesFabric(): boolean;
  hasClipboard(): boolean;
  selectionShapingRows(scope: SelectionScope): number[];
}

export interface OpsMode {
  readonly scope: SelectionScope;
  readonly affect: Affect;
}

export interface Texts {
  t(key: string, params?: Record<string, unknown>): string;
  tPlural(key: string, count: number, params?: Record<string, unknown>): string;
}

/** raw / effective: the scope's target; fabric: a selection touching the fabric, whatever the
 *  scope; mounted: only the canvas. */
export type TargetKind = 'raw' | 'effective' | 'fabric' | 'mounted';

export interface Rule {
  target: TargetKind;
  /** The affect under which the operation has nothing to do, with its operation name key. */
  idleUnder?: { affect: Affect; op: string };
  shaping?: boolean;
}

export interface RuleState {
  enabled: boolean;
  reason: string;
}

const REASON = 'tesk_selection.reason.';

/** The key of the missing-target reason, or null when the target is there. */
export function missingTarget(canvas: RuleCanvas | undefined, scope: SelectionScope, kind: TargetKind): string | null {
  if (canvas === undefined) return `${REASON}nothing_selected`;
  if (kind === 'mounted') return null;
  if (kind === 'fabric') scope = 'selection';
  if (scope === 'chart') return null;
  if (scope === 'clipboard') return canvas.hasClipboard() ? null : `${REASON}clipboard_empty`;
  const present = kind === 'raw' ? canvas.hasSelection() : canvas.selectionTouchesFabric();
  if (present) return null;
  return canvas.hasSelection() ? `${REASON}selection_off_chart` : `${REASON}nothing_selected`;
}

/** The shaping rows of the scope, numbered from 1; none when they cannot be read. */
function shapingRows(canvas: RuleCanvas, scope: SelectionScope): number[] {
  try {
    return canvas.selectionShapingRows(scope).map((row) => row + 1);
  } catch {
    // A chart the transforms cannot read: the command itself reports why when it runs.
    return [];
  }
}

export function ruleState(rule: Rule, canvas: RuleCanvas | undefined, mode: OpsMode, texts: Texts): RuleState {
  const missing = missingTarget(canvas, mode.scope, rule.target);
  if (missing !== null) return { enabled: false, reason: texts.t(missing) };
  const idle = rule.idleUnder;
  if (idle !== undefined && mode.affect === idle.affect) {
    const key = idle.affect === 'colors' ? `${REASON}colours_only` : `${REASON}stitches_only`;
    return { enabled: false, reason: texts.t(key, { op: texts.t(`tesk_selection.op.${idle.op}`) }) };
  }
  if (rule.shaping === true && canvas !== undefined) {
    const rows = shapingRows(canvas, mode.scope);
    if (rows.length > 0) {
      const key = rows.length > 3 ? `${REASON}shaping_rows_truncated` : `${REASON}shaping_rows`;
      return { enabled: false, reason: texts.tPlural(key, rows.length, { rows: rows.slice(0, 3).join(', ') }) };
    }
  }
  return { enabled: true, reason: '' };
}
