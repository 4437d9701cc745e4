// The tesk.yarn.* commands: the active painting colour and the palette's names, physical
// models and colours. Arguments are checked before anything changes.
import type { TeskChartStateImpl, YarnModel } from '../chart-model/api.ts';
import type { CommandDef } from '../system-command-registry/api.ts';

export interface YarnCommandDeps {
  readonly chart: TeskChartStateImpl;
  readonly prefs: { set(name: 'activeColor', value: string): void };
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

function yarnArgument(id: string, arg: unknown, field: string, check: (value: unknown) => boolean) {
  const record = typeof arg === 'object' && arg !== null ? (arg as Record<string, unknown>) : null;
  if (record === null || typeof record['yarnId'] !== 'string') throw new Error(`${id}: the argument needs a yarnId.`);
  if (!check(record[field]))
    throw new Error(`${id}: ${field} ${JSON.stringify(record[field]) ?? 'undefined'} is not valid.`);
  return { yarnId: record['yarnId'], value: record[field] };
}

const YARN = { category: 'Yarn', alwaysEnabled: true } as const;

export function yarnCommandDefs({ chart, prefs }: YarnCommandDeps): CommandDef[] {
  return [
    {
      ...YARN,
      id: 'tesk.yarn.setActive',
      title: 'Set Active Color',
      tooltip: 'Set the active yarn color for painting',
      history: 'none',
      handler: (color: unknown) => {
        if (typeof color !== 'string' || !HEX_COLOR.test(color)) {
          throw new Error(
            `tesk.yarn.setActive: ${JSON.stringify(color) ?? 'undefined'} is not a colour of the form #rrggbb.`,
          );
        }
        prefs.set('activeColor', color.toLowerCase());
      },
    },
    {
      ...YARN,
      id: 'tesk.yarn.rename',
      title: 'Rename Yarn',
      tooltip: 'Rename a yarn in the palette',
      tags: ['mutates-document'],
      history: 'transact',
      handler: (arg: unknown) => {
        const { yarnId, value } = yarnArgument('tesk.yarn.rename', arg, 'name', (v) => typeof v === 'string');
        chart.updateYarn(yarnId, { name: value as string });
      },
    },
    {
      ...YARN,
      id: 'tesk.yarn.setModel',
      title: 'Set Yarn Properties',
      tooltip: "Set a yarn's physical properties (ply, twist, fibre, grist)",
      tags: ['mutates-document'],
      history: 'transact',
      handler: (arg: unknown) => {
        const { yarnId, value } = yarnArgument(
          'tesk.yarn.setModel',
          arg,
          'model',
          (v) => typeof v === 'object' && v !== null,
        );
        chart.updateYarn(yarnId, { model: value as YarnModel });
      },
    },
    {
      ...YARN,
      id: 'tesk.yarn.recolor',
      title: 'Recolor Yarn',
      tooltip: 'Recolor a yarn (repaints its existing stitches)',
      tags: ['mutates-document'],
      history: 'coalesce',
      coalesceKey: (arg: { yarnId?: unknown }) => `yarn-recolor:${String(arg?.yarnId)}`,
      telemetry: (_result: unknown, arg: { yarnId?: unknown; color?: unknown }) => ({
        yarnId: arg?.yarnId,
        color: arg?.color,
      }),
      handler: (arg: unknown) => {
        const { yarnId, value } = yarnArgument(
          'tesk.yarn.recolor',
          arg,
          'color',
          (v) => typeof v === 'string' && HEX_COLOR.test(v),
        );
        chart.updateYarn(yarnId, { color: (value as string).toLowerCase() });
      },
    },
  ];
}
