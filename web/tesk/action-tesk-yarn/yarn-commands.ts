// The tesk.yarn.* commands: the active painting colour and the palette's names, physical
// models and colours. Each declares its argument, checked before anything changes.
import { YARN_WEIGHTS, updateYarnModel, type ChartEditor, type YarnModel } from '../chart-model/api.ts';
import { argumentOf, type CommandDef } from '../system-command-registry/api.ts';

export interface YarnCommandDeps {
  readonly chart: ChartEditor;
  readonly prefs: { set(name: 'activeColor', value: string): void };
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

const colour = argumentOf.text('a colour of the form #rrggbb', (text) => HEX_COLOR.test(text));

// A model is given whole, or by its weight class: the yarn takes the class's thickness and
// keeps the rest, as the properties panel's weight field does.
const WEIGHT_NAMES = YARN_WEIGHTS.map((weight) => weight.name);
const model = argumentOf.prompting(
  argumentOf.check<YarnModel | string>(
    `a yarn model or a weight class (${WEIGHT_NAMES.join(', ')})`,
    (v) => (typeof v === 'object' && v !== null) || (typeof v === 'string' && WEIGHT_NAMES.includes(v)),
  ),
  {
    kind: 'choice',
    choices: WEIGHT_NAMES,
    labelKeys: Object.fromEntries(WEIGHT_NAMES.map((name) => [name, `tesk_props.yarn_weight.${name}`])),
  },
);

/** The model to set; undefined for a weight class given to a yarn the chart does not hold. */
function modelOf(chart: ChartEditor, yarnId: string, given: YarnModel | string): YarnModel | undefined {
  if (typeof given !== 'string') return given;
  const current = chart.yarns.find((yarn) => yarn.id === yarnId)?.model;
  const weight = YARN_WEIGHTS.find((w) => w.name === given)!;
  return current && updateYarnModel(current, { wpiThickness: weight.wpiMid });
}

const YARN = { category: 'Yarn', categoryKey: 'action_tesk_yarn.category', alwaysEnabled: true } as const;

// A yarn is known by its name in the palette and the instructions: a blank one is refused.
const yarnName = argumentOf.refusing(
  argumentOf.text('a name that is not blank', (name) => name.trim() !== ''),
  (name) => (typeof name === 'string' ? 'tesk.yarn.rename: a yarn’s name cannot be blank.' : undefined),
);

export function yarnCommandDefs({ chart, prefs }: YarnCommandDeps): CommandDef[] {
  // The palette offers the chart's yarns by name.
  const yarnId = argumentOf.prompting(argumentOf.text('a yarn id'), {
    kind: 'pick',
    options: () => chart.yarns.map((yarn) => ({ value: yarn.id, label: yarn.name })),
  });
  return [
    {
      ...YARN,
      id: 'tesk.yarn.setActive',
      title: 'Set Active Color',
      titleKey: 'action_tesk_yarn.set_active.title',
      tooltip: 'Set the active yarn color for painting',
      tooltipKey: 'action_tesk_yarn.set_active.tooltip',
      history: 'none',
      argument: colour,
      handler: (color: string) => prefs.set('activeColor', color.toLowerCase()),
    },
    {
      ...YARN,
      id: 'tesk.yarn.rename',
      title: 'Rename Yarn',
      titleKey: 'action_tesk_yarn.rename.title',
      tooltip: 'Rename a yarn in the palette',
      tooltipKey: 'action_tesk_yarn.rename.tooltip',
      tags: ['mutates-document'],
      history: 'transact',
      argument: argumentOf.record({ yarnId, name: yarnName }),
      handler: (arg: { yarnId: string; name: string }) => chart.updateYarn(arg.yarnId, { name: arg.name }),
    },
    {
      ...YARN,
      id: 'tesk.yarn.setModel',
      title: 'Set Yarn Properties',
      titleKey: 'action_tesk_yarn.set_model.title',
      tooltip: "Set a yarn's physical properties (ply, twist, fibre, grist)",
      tooltipKey: 'action_tesk_yarn.set_model.tooltip',
      tags: ['mutates-document'],
      history: 'transact',
      argument: argumentOf.record({ yarnId, model }),
      handler: (arg: { yarnId: string; model: YarnModel | string }) => {
        // No such yarn: the chart refuses the id in its own words.
        const given = modelOf(chart, arg.yarnId, arg.model);
        chart.updateYarn(arg.yarnId, given === undefined ? {} : { model: given });
      },
    },
    {
      ...YARN,
      id: 'tesk.yarn.recolor',
      title: 'Recolor Yarn',
      titleKey: 'action_tesk_yarn.recolor.title',
      tooltip: 'Recolor a yarn (repaints its existing stitches)',
      tooltipKey: 'action_tesk_yarn.recolor.tooltip',
      tags: ['mutates-document'],
      history: 'coalesce',
      coalesceKey: (arg: { yarnId?: unknown }) => `yarn-recolor:${String(arg?.yarnId)}`,
      telemetry: (_result: unknown, arg: { yarnId?: unknown; color?: unknown }) => ({
        yarnId: arg?.yarnId,
        color: arg?.color,
      }),
      argument: argumentOf.record({ yarnId, color: colour }),
      handler: (arg: { yarnId: string; color: string }) =>
        chart.updateYarn(arg.yarnId, { color: arg.color.toLowerCase() }),
    },
  ];
}
