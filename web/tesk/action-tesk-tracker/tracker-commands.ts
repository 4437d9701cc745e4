// The tracker commands, each acting on the mounted properties panel, found anew on every call.
import { argumentOf, type CommandDef } from '../system-command-registry/api.ts';

export const PROPERTIES_PANEL_TAG = 'tesk-properties-panel';

export type TrackerAxis = 'row' | 'stitch' | 'group';

/** The panel's tracker operations. */
export interface TrackerPanel {
  setTrackerEnabled(enabled: boolean): void;
  trackerStep(axis: TrackerAxis, dir: number): void;
  trackerReset(): void;
}

const TRACKER = {
  category: 'Tracker',
  categoryKey: 'action_tesk_tracker.category',
  history: 'none',
  alwaysEnabled: true,
} as const;

export function trackerCommandDefs(findPanel: () => TrackerPanel | undefined): CommandDef[] {
  const panel = () => {
    const element = findPanel();
    if (element === undefined) throw new Error(`${PROPERTIES_PANEL_TAG} not mounted`);
    return element;
  };
  return [
    {
      ...TRACKER,
      id: 'tesk.tracker.setEnabled',
      title: 'Tracker',
      titleKey: 'action_tesk_tracker.set_enabled.title',
      tooltip: 'Enable or disable the row/stitch tracker',
      tooltipKey: 'action_tesk_tracker.set_enabled.tooltip',
      argument: argumentOf.boolean,
      handler: (enabled: boolean) => panel().setTrackerEnabled(enabled),
    },
    {
      ...TRACKER,
      id: 'tesk.tracker.step',
      title: 'Step Tracker',
      titleKey: 'action_tesk_tracker.step.title',
      tooltip: 'Advance the tracker by a row, stitch, or group',
      tooltipKey: 'action_tesk_tracker.step.tooltip',
      argument: argumentOf.record({
        axis: argumentOf.oneOf<TrackerAxis>(['row', 'stitch', 'group']),
        dir: argumentOf.wholeNumber(),
      }),
      handler: (arg: { axis: TrackerAxis; dir: number }) => panel().trackerStep(arg.axis, arg.dir),
    },
    {
      ...TRACKER,
      id: 'tesk.tracker.reset',
      title: 'Reset Tracker',
      titleKey: 'action_tesk_tracker.reset.title',
      tooltip: 'Reset the tracker to row 1',
      tooltipKey: 'action_tesk_tracker.reset.tooltip',
      handler: () => panel().trackerReset(),
    },
  ];
}
