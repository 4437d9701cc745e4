// The canvas commands, each acting on the mounted `tesk-chart-canvas`, found anew on every
// call.
import type { CommandDef } from '../system-command-registry/api.ts';
import type { ChartCanvasElement } from '../ui-chart-canvas/api.ts';

export function canvasCommandDefs(findCanvas: () => ChartCanvasElement | undefined): CommandDef[] {
  const canvas = () => {
    const element = findCanvas();
    if (element === undefined) throw new Error('tesk-chart-canvas not mounted');
    return element;
  };
  return [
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
