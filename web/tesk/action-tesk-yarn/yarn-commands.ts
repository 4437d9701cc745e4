// The tesk.yarn.* commands: the active painting colour and the palette's names, physical
// models and colours. Each declares its argument, checked before anything changes.
import type { ChartEditor, YarnModel } from '../chart-model/api.ts';
import { argumentOf, type CommandDef } from '../system-command-registry/api.ts';

export interface YarnCommandDeps {
  readonly chart: ChartEditor;
  readonly prefs: { set(name: 'activeColor', value: string): void };
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

const colour = argumentOf.text('a colour of the form #rrggbb', (text) => HEX_COLOR.test(text));

const YARN = { category: 'Yarn', categoryKey: 'action_tesk_yarn.category', alwaysEnabled: true } as const;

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
      argument: argumentOf.record({ yarnId, name: argumentOf.text('a name') }),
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
      argument: argumentOf.record({
        yarnId,
        model: argumentOf.check<YarnModel>('a yarn model', (v) => typeof v === 'object' && v !== null),
      }),
      handler: (arg: { yarnId: string; model: YarnModel }) => chart.updateYarn(arg.yarnId, { model: arg.model }),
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
