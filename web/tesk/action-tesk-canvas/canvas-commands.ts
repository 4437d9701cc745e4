// The canvas commands, each acting on the mounted `tesk-chart-canvas`, found anew on every
// call.
import { NO_STITCH, resolveStitch } from '../chart-model/api.ts';
import { argumentOf, type CommandDef } from '../system-command-registry/api.ts';
import { CANVAS_TOOLS, type ChartCanvasElement } from '../ui-chart-canvas/api.ts';
import { applyDrawCommit, type DrawCommitChart } from './draw-commit.ts';

const TOOLS = { category: 'Tools', categoryKey: 'action_tesk_canvas.category_tools', history: 'none' } as const;

export function canvasCommandDefs(
  findCanvas: () => ChartCanvasElement | undefined,
  chart: DrawCommitChart,
): CommandDef[] {
  const canvas = () => {
    const element = findCanvas();
    if (element === undefined) throw new Error('tesk-chart-canvas not mounted');
    return element;
  };
  return [
    {
      ...TOOLS,
      id: 'tesk.canvas.setTool',
      title: 'Set Tool',
      titleKey: 'action_tesk_canvas.set_tool.title',
      tooltip: 'Activate a drawing/navigation tool',
      tooltipKey: 'action_tesk_canvas.set_tool.tooltip',
      alwaysEnabled: true,
      // Listed in the palette by the toolbar's names of the tools.
      argument: argumentOf.oneOf(CANVAS_TOOLS, {
        labelKeys: Object.fromEntries(
          CANVAS_TOOLS.map((tool) => [tool, `tesk_toolbar.tool.${tool.replaceAll('-', '_')}`]),
        ),
      }),
      handler: (tool: string) => {
        canvas().activeTool = tool;
      },
    },
    {
      ...TOOLS,
      id: 'tesk.canvas.setActiveStitch',
      title: 'Set Active Stitch',
      titleKey: 'action_tesk_canvas.set_active_stitch.title',
      tooltip: 'Select the stitch symbol painted by the stitch pen',
      tooltipKey: 'action_tesk_canvas.set_active_stitch.tooltip',
      alwaysEnabled: true,
      // An unknown id would leave the pen painting nothing, failing on every stroke.
      // The palette offers the chart's stitches by name.
      argument: argumentOf.prompting(
        argumentOf.text(
          "the id of a stitch in the chart's library",
          (id) => id === NO_STITCH || resolveStitch(id, chart.stitchLibrary) !== undefined,
        ),
        {
          kind: 'pick',
          options: () => [...chart.stitchLibrary.values()].map((stitch) => ({ value: stitch.id, label: stitch.name })),
        },
      ),
      handler: (stitchId: string) => canvas().setActiveStitch(stitchId),
    },
    {
      id: 'tesk.draw.commit',
      title: 'Draw',
      titleKey: 'action_tesk_canvas.draw_commit.title',
      category: 'Edit',
      categoryKey: 'action_tesk_canvas.category_edit',
      tooltip: 'Commit a completed draw/erase/stamp gesture',
      tooltipKey: 'action_tesk_canvas.draw_commit.tooltip',
      tags: ['mutates-document'],
      history: 'gesture-commit',
      alwaysEnabled: true,
      // The whole commit is read and checked by the handler; only a missing cell list is
      // refused here, in the command's words.
      argument: argumentOf.refusing(
        argumentOf.check('a drawing {tool; durationMs; cells}', (value) =>
          Array.isArray((value as { cells?: unknown } | null | undefined)?.cells),
        ),
        () => 'tesk.draw.commit: args.cells required',
      ),
      telemetry: (_result: unknown, arg: { tool?: unknown; cells?: unknown; durationMs?: unknown }) => ({
        tool: arg?.tool,
        cellCount: Array.isArray(arg?.cells) ? arg.cells.length : 0,
        durationMs: arg?.durationMs,
      }),
      handler: (arg: unknown) => {
        applyDrawCommit(arg, chart);
      },
    },
    {
      id: 'tesk.canvas.resetView',
      title: 'Reset View',
      titleKey: 'action_tesk_canvas.reset_view.title',
      category: 'View',
      categoryKey: 'action_tesk_canvas.category_view',
      icon: 'fit_screen',
      tooltip: 'Recenter the chart in the viewport',
      tooltipKey: 'action_tesk_canvas.reset_view.tooltip',
      history: 'none',
      alwaysEnabled: true,
      handler: () => canvas().resetView(),
    },
  ];
}
