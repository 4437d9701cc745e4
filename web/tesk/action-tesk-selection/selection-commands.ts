// The selection commands: each finds the mounted `tesk-chart-canvas` anew, reads the
// operation mode and calls the canvas's region method; the canvas makes the undo entries.
// Saving a selection as a pattern goes through the pattern library.
import type { Affect } from '../chart-model/api.ts';
import type { NotificationService } from '../service-notifications/api.ts';
import type { StitchPattern } from '../stitch-patterns/api.ts';
import type { TeskPatternLibrary } from '../store-pattern-library/api.ts';
import {
  argumentOf,
  type CommandArgument,
  type CommandDef,
  type EnablementSource,
} from '../system-command-registry/api.ts';
import type { SelectionCanvasElement, ShiftAxis } from '../ui-chart-canvas/api.ts';
import { ruleState, type OpsMode, type Rule, type Texts } from './selection-rules.ts';

export interface SelectionCommandDeps {
  findCanvas(): SelectionCanvasElement | undefined;
  mode: OpsMode & EnablementSource;
  /** `all` lists the patterns the palette offers. */
  patterns: Pick<TeskPatternLibrary, 'get' | 'save' | 'freshId'> & Partial<Pick<TeskPatternLibrary, 'all'>>;
  notifications: Pick<NotificationService, 'success' | 'info'>;
  texts: Texts;
  /** Fires whenever the selection or the clipboard changes. */
  selectionChanged: EnablementSource;
}

const SAVE_TITLE = 'New Pattern from Selection';

interface Spec {
  id: string;
  key: string;
  title: string;
  tooltip: string;
  mutates: boolean;
  rule: Rule | 'always' | 'capture';
  argument?: CommandArgument;
  handler: (canvas: SelectionCanvasElement, mode: OpsMode, arg: any) => unknown;
}

const text = argumentOf.text();
const replaceArgument = argumentOf.refusing(
  argumentOf.check<Record<string, string>>(
    'an object {kind: "stitch"; from: a stitch id; to: a stitch id} or {kind: "colour"; fromYarnId: a yarn id; toColor: a colour}',
    (value) =>
      argumentOf.record({ kind: argumentOf.oneOf(['stitch']), from: text, to: text }).accepts(value) ||
      argumentOf.record({ kind: argumentOf.oneOf(['colour']), fromYarnId: text, toColor: text }).accepts(value),
  ),
  (value) => {
    const kind = optionalText(value, 'kind');
    return kind === 'stitch' || kind === 'colour' ? undefined : 'tesk.selection.replace: kind must be stitch or colour';
  },
);
// The canvas's own sentence for an amount that is not whole.
const shiftAmount = argumentOf.refusing(
  argumentOf.wholeNumber(),
  (amount) => `shiftSelection: amount must be a whole number, got ${String(amount)}`,
);

function optionalText(arg: unknown, field: string): string | undefined {
  if (typeof arg !== 'object' || arg === null) return undefined;
  const value = (arg as Record<string, unknown>)[field];
  return typeof value === 'string' ? value : undefined;
}

export function selectionCommandDefs(deps: SelectionCommandDeps): CommandDef[] {
  const { texts, patterns } = deps;
  // The palette offers the library's patterns by name.
  const patternArgument = argumentOf.record({
    patternId: argumentOf.prompting(argumentOf.text('a pattern id'), {
      kind: 'pick',
      options: () => (patterns.all?.() ?? []).map((entry) => ({ value: entry.id, label: entry.name })),
    }),
  });
  const canvas = () => {
    const element = deps.findCanvas();
    if (element === undefined) throw new Error('tesk-chart-canvas not mounted');
    return element;
  };
  const pattern = (arg: { patternId: string }): StitchPattern => patterns.get(arg.patternId);
  // A copy whose edge cuts through a cable leaves that cable out of its stamps; say so.
  const noteCutStitches = (c: SelectionCanvasElement) => {
    if ((c.clipboard?.cut.size ?? 0) > 0) deps.notifications.info(texts.t('tesk_selection.copy.cut_stitches'));
  };
  const captureReason = (reason: string) => texts.t(`tesk_selection.pattern_refusal.${reason}`, { max: 32 });
  const effective = (idle?: { affect: Affect; op: string }, shaping?: boolean): Rule => ({
    target: 'effective',
    ...(idle === undefined ? {} : { idleUnder: idle }),
    ...(shaping === true ? { shaping } : {}),
  });

  const specs: Spec[] = [
    {
      id: 'tesk.selection.copy',
      key: 'copy',
      title: 'Copy Selection',
      tooltip: 'Copy the current selection to the clipboard',
      mutates: false,
      rule: { target: 'fabric' },
      handler: (c) => {
        c.copySelection();
        noteCutStitches(c);
      },
    },
    {
      id: 'tesk.selection.cut',
      key: 'cut',
      title: 'Cut Selection',
      tooltip: 'Copy the current selection to the clipboard and erase it',
      mutates: true,
      rule: { target: 'fabric' },
      handler: (c) => {
        c.cutSelection();
        noteCutStitches(c);
      },
    },
    {
      id: 'tesk.selection.clear',
      key: 'clear',
      title: 'Erase Selection',
      tooltip: 'Erase the cells inside the current selection',
      mutates: true,
      rule: { target: 'fabric' },
      handler: (c) => c.clearSelection(),
    },
    {
      id: 'tesk.selection.fillStitch',
      key: 'fill_stitch',
      title: 'Fill Stitch',
      tooltip: 'Fill the target region with a stitch, keeping the colours already there',
      mutates: true,
      rule: { target: 'raw', idleUnder: { affect: 'colors', op: 'fill_stitch' } },
      handler: (c, m, arg) => {
        // A stitch wider than the target fills nothing: the knitter hears why.
        const refused = c.fillSelection(m.scope, 'stitches', optionalText(arg, 'stitchId'));
        if (refused !== undefined)
          deps.notifications.info(
            texts.t('tesk_selection.fill_stitch.too_wide', { stitch: refused.stitchWidth, width: refused.width }),
          );
      },
    },
    {
      id: 'tesk.selection.fillColor',
      key: 'fill_color',
      title: 'Fill Colour',
      tooltip: 'Recolour the target region, keeping the stitches already there',
      mutates: true,
      rule: effective({ affect: 'stitches', op: 'fill_colour' }),
      handler: (c, m, arg) => c.fillSelection(m.scope, 'colors', undefined, optionalText(arg, 'color')),
    },
    {
      id: 'tesk.selection.reverseColumns',
      key: 'reverse_columns',
      title: 'Reverse Columns',
      tooltip: 'Reverse the target region left to right (column order only; stitches unchanged)',
      mutates: true,
      rule: effective(),
      handler: (c, m) => c.reverseSelectionColumns(m.scope, m.affect),
    },
    {
      id: 'tesk.selection.flipSide',
      key: 'flip_side',
      title: 'Flip Right Side / Wrong Side',
      tooltip: 'Swap each stitch for the one worked from the other side of the fabric',
      mutates: true,
      rule: effective({ affect: 'colors', op: 'flip_side' }),
      handler: (c, m) => c.flipSelectionSide(m.scope),
    },
    {
      id: 'tesk.selection.shift',
      key: 'shift',
      title: 'Shift Wrap',
      tooltip: 'Roll the target region along one axis, wrapping at its edges',
      mutates: true,
      rule: effective(),
      argument: argumentOf.record({
        axis: argumentOf.oneOf<ShiftAxis>(['rows', 'columns', 'cols']),
        amount: shiftAmount,
      }),
      handler: (c, m, arg: { axis: ShiftAxis; amount: number }) =>
        c.shiftSelection(m.scope, m.affect, arg.axis, arg.amount),
    },
    {
      id: 'tesk.selection.replace',
      key: 'replace',
      title: 'Replace',
      tooltip: 'Change every cell of one stitch, or of one colour, into another',
      mutates: true,
      rule: effective(),
      argument: replaceArgument,
      handler: (c, m, a: Record<string, string>) =>
        a.kind === 'stitch'
          ? c.replaceStitch(m.scope, a.from!, a.to!)
          : c.replaceColor(m.scope, a.fromYarnId!, a.toColor!),
    },
    {
      id: 'tesk.selection.rotate',
      key: 'rotate',
      title: 'Rotate 90°',
      tooltip: 'Turn the target region a quarter turn clockwise about its centre',
      mutates: true,
      rule: effective(),
      handler: (c, m) => c.rotateSelection(m.scope, m.affect),
    },
    {
      id: 'tesk.selection.fillPattern',
      key: 'fill_pattern',
      title: 'Fill with Pattern',
      tooltip: 'Fill the target region with a tiled texture pattern',
      mutates: true,
      rule: { target: 'raw', idleUnder: { affect: 'colors', op: 'fill_pattern' } },
      argument: patternArgument,
      handler: (c, m, arg) => c.fillSelectionWithPattern(m.scope, pattern(arg)),
    },
    {
      id: 'tesk.selection.stampPattern',
      key: 'stamp_pattern',
      title: 'Copy Pattern to Stamp',
      tooltip: 'Load this pattern into the stamp clipboard and switch to the stamp tool',
      mutates: false,
      rule: { target: 'mounted' },
      argument: patternArgument,
      handler: (c, _m, arg) => c.copyPatternToStamp(pattern(arg)),
    },
    {
      id: 'tesk.selection.saveAsPattern',
      key: 'save_as_pattern',
      title: SAVE_TITLE,
      tooltip: 'Save the current selection to the pattern library as a reusable texture',
      mutates: false,
      rule: 'capture',
      handler: async (c) => {
        const captured = c.captureSelectionAsPattern();
        if ('reason' in captured) throw new Error(`${SAVE_TITLE}: ${captureReason(captured.reason)}`);
        const id = patterns.freshId();
        const name = texts.t('tesk_selection.custom_pattern_name', { n: id.replace(/^custom-/, '') });
        await patterns.save({ id, name, block: captured.block });
        deps.notifications.success(texts.t('tesk_selection.pattern_saved', { name }), { duration: 3000 });
        return id;
      },
    },
    {
      id: 'tesk.selection.all',
      key: 'all',
      title: 'Select All',
      tooltip: 'Select the whole chart',
      mutates: false,
      rule: 'always',
      handler: (c) => c.selectAll(),
    },
    {
      id: 'tesk.selection.flipRows',
      key: 'flip_rows',
      title: 'Reverse Rows',
      tooltip: 'Reverse the target region top to bottom, so its first row knitted becomes its last',
      mutates: true,
      rule: effective(undefined, true),
      handler: (c, m) => c.flipSelectionRows(m.scope, m.affect),
    },
    {
      id: 'tesk.selection.deselect',
      key: 'deselect',
      title: 'Deselect',
      tooltip: 'Drop the current selection',
      mutates: false,
      rule: 'always',
      handler: (c) => c.deselect(),
    },
    {
      id: 'tesk.clipboard.clear',
      key: 'clipboard_clear',
      title: 'Clear Clipboard',
      tooltip: 'Drop the selection and clear the clipboard',
      mutates: false,
      rule: 'always',
      handler: (c) => c.clearClipboard(),
    },
  ];

  const state = (rule: Rule | 'capture') => {
    if (rule !== 'capture') return ruleState(rule, deps.findCanvas(), deps.mode, texts);
    const element = deps.findCanvas();
    if (element === undefined || !element.hasSelection())
      return { enabled: false, reason: captureReason('nothing_selected') };
    const captured = element.captureSelectionAsPattern();
    return 'reason' in captured
      ? { enabled: false, reason: captureReason(captured.reason) }
      : { enabled: true, reason: '' };
  };

  return specs.map((spec): CommandDef => {
    const def: CommandDef = {
      id: spec.id,
      title: spec.title,
      titleKey: `tesk_selection.${spec.key}.title`,
      category: 'Edit',
      categoryKey: 'tesk_selection.category_edit',
      tooltip: spec.tooltip,
      tooltipKey: `tesk_selection.${spec.key}.tooltip`,
      tags: spec.mutates ? ['mutates-document', 'selection-op'] : ['selection-op'],
      history: 'none',
      ...(spec.argument ? { argument: spec.argument } : {}),
      handler: (arg: unknown) => spec.handler(canvas(), { scope: deps.mode.scope, affect: deps.mode.affect }, arg),
    };
    const rule = spec.rule;
    if (rule === 'always') return { ...def, alwaysEnabled: true };
    return {
      ...def,
      isEnabled: () => state(rule).enabled,
      disabledReason: () => state(rule).reason || undefined,
      enabledBy: [deps.mode, deps.selectionChanged],
    };
  });
}
