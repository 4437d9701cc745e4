// The thirteen tesk.sim.* commands: enablement from the simulation state (and, for the start,
// the chart), argument checks ahead of any change, and the handlers, which move the stage or
// ask the mounted yarn viewer. The commands hold no state of their own.
import { argumentOf, type CommandDef, type EnablementSource } from '../system-command-registry/api.ts';
import type { TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import {
  VIEWER_NOT_MOUNTED,
  simRunBlock,
  simStartBlock,
  type SimViewerCommands,
  type StartBlockChart,
} from '../sim-orchestration/api.ts';
import { simEnginesRun } from '../sim-backend/api.ts';
import {
  EXPORT_3D_ARGUMENT,
  EXPORT_IMAGE_ARGUMENT,
  SET_PARAM_ARGUMENT,
  checkExport3dArgument,
  checkExportImageArgument,
  checkSetParamArgument,
} from './command-arguments.ts';
import { buildExportFile, type YarnCurves } from '../yarn-export/api.ts';

export interface SimExportModal {
  show(arg: unknown): unknown;
}

// The viewer element as the commands use it: the simulation's commands and the yarn on screen
// in the 3-D export's form.
export interface SimViewer extends SimViewerCommands {
  export3dYarn(): YarnCurves;
}

export interface SimCommandDeps {
  simState: TeskSimStateImpl;
  chart: StartBlockChart & { subscribe(listener: () => void): () => void };
  // The mounted viewer element, or null when none is mounted.
  viewer(): SimViewer | null;
  // The simulation export dialog, looked up when asked for; null when the build has none.
  exportModal(): SimExportModal | null;
  // Hands a file to the save path; settles once it was handed over, rejects when refused.
  save(blob: Blob, fileName: string): Promise<void>;
  // The largest file the save path carries.
  saveLimitBytes: number;
  fileName(prefix: string, ext: string): string;
}

export const EXPORT_MODAL_MISSING = 'The simulation export dialog is not part of this build.';

export function simCommandDefs(deps: SimCommandDeps): CommandDef[] {
  const { simState: s, chart } = deps;
  const needViewer = (): SimViewer => {
    const viewer = deps.viewer();
    if (!viewer) throw new Error(VIEWER_NOT_MOUNTED);
    return viewer;
  };
  // The state hands itself to its listeners; the registry's listener takes nothing.
  const stateSource: EnablementSource = { subscribe: (listener) => s.subscribe(() => (listener as () => void)()) };
  const live = () => !s.simCrashed;
  const exportable = () => s.stage !== 'off' && s.surfaceVisible && live();
  const sim = (
    key: string,
    def: Omit<CommandDef, 'category' | 'categoryKey' | 'history' | 'enabledBy' | 'titleKey' | 'tooltipKey'>,
  ): CommandDef => ({
    category: 'Simulation',
    categoryKey: 'action_tesk_sim.category',
    history: 'none',
    enabledBy: [stateSource],
    titleKey: `action_tesk_sim.${key}.title`,
    ...(def.tooltip !== undefined ? { tooltipKey: `action_tesk_sim.${key}.tooltip` } : {}),
    ...def,
  });
  return [
    sim('set_param', {
      id: 'tesk.sim.setParam',
      title: 'Set Simulation Parameter',
      tags: ['mutates-document'],
      alwaysEnabled: true,
      argument: SET_PARAM_ARGUMENT,
      handler: (arg: unknown) => {
        const { key, value } = checkSetParamArgument(arg);
        s.setParam(key, value);
      },
    }),
    {
      ...sim('start', {
        id: 'tesk.sim.start',
        title: 'Start Yarn Sim',
        tooltip: 'Enter the yarn simulation on the main surface',
        tags: ['mutates-document'],
        // The CPU kernels run where no GPU engine opened.
        isEnabled: () => s.stage === 'off' && simEnginesRun(s) && live() && simStartBlock(chart, s) === null,
        handler: () => s.setStage('engaged'),
      }),
      enabledBy: [stateSource, chart],
    },
    sim('exit', {
      id: 'tesk.sim.exit',
      title: 'Exit Yarn Sim',
      tooltip: 'Leave the yarn simulation and return to the chart',
      isEnabled: () => s.stage !== 'off',
      handler: () => {
        deps.viewer()?.teardownSim();
        s.setStage('off');
      },
    }),
    sim('relax_run', {
      id: 'tesk.sim.relax.run',
      title: 'Settle',
      tooltip: 'Settle the chart into its natural fabric shape',
      tags: ['mutates-document'],
      isEnabled: () => s.stage === 'engaged' && live(),
      handler: () => needViewer().startRelax(),
    }),
    sim('relax_reset', {
      id: 'tesk.sim.relax.reset',
      title: 'Reset',
      tooltip: 'Reset and return to the flat chart shape (Step 1)',
      tags: ['mutates-document'],
      isEnabled: () => s.stage !== 'off' && s.stage !== 'engaged' && live(),
      handler: () => needViewer().resetRelax(),
    }),
    sim('relax_accept', {
      id: 'tesk.sim.relax.accept',
      title: 'Accept Early',
      tooltip: 'Finish settling now and use the current shape',
      isEnabled: () => s.stage === 'relaxing',
      handler: () => needViewer().acceptRelax(),
    }),
    sim('run', {
      id: 'tesk.sim.run',
      title: 'Run Simulation',
      tooltip: 'Run the yarn simulation',
      tags: ['mutates-document'],
      isEnabled: () => s.stage === 'relaxed' && s.yarnView && live() && simRunBlock(s) === null,
      handler: () => needViewer().runYarnSim(),
    }),
    sim('stop', {
      id: 'tesk.sim.stop',
      title: 'Stop Simulation',
      tooltip: 'Pause the yarn simulation',
      isEnabled: () => s.stage === 'running',
      handler: () => needViewer().stopYarnSim(),
    }),
    sim('reset', {
      id: 'tesk.sim.reset',
      title: 'Reset Simulation',
      tooltip: 'Reset the yarn simulation to its initial tubes',
      tags: ['mutates-document'],
      isEnabled: () => s.yarnView && (s.stage === 'relaxed' || s.stage === 'running') && live(),
      handler: () => needViewer().resetYarnSim(),
    }),
    sim('camera_reset', {
      id: 'tesk.sim.camera.reset',
      title: 'Reset Camera',
      tooltip: 'Reframe the camera on the simulation',
      isEnabled: () => s.stage !== 'off',
      handler: () => needViewer().resetCamera(),
    }),
    sim('export_image', {
      id: 'tesk.sim.exportImage',
      title: 'Export Sim Image',
      tooltip: 'Download the 3D view as a PNG, JPG or BMP',
      tags: ['export'],
      icon: 'image',
      isEnabled: exportable,
      argument: EXPORT_IMAGE_ARGUMENT,
      handler: async (arg: unknown) => {
        const { format, scale } = checkExportImageArgument(arg);
        await needViewer().exportImage(format, scale);
      },
    }),
    sim('export_modal', {
      id: 'tesk.sim.exportModal',
      title: 'Export Simulation',
      tooltip: 'Open the simulation export dialog (image and 3D yarn files)',
      tags: ['export'],
      isEnabled: exportable,
      argument: argumentOf.optional(argumentOf.oneOf(['image', '3d'])),
      handler: (arg: unknown) => {
        const modal = deps.exportModal();
        if (!modal) throw new Error(EXPORT_MODAL_MISSING);
        return modal.show(arg);
      },
    }),
    sim('export_3d', {
      id: 'tesk.sim.export3d',
      title: 'Export 3D',
      tooltip: 'Download the simulated yarn as a 3D file',
      tags: ['export'],
      isEnabled: () => s.stage === 'relaxed' && s.yarnView && live() && s.simFailure === null,
      argument: EXPORT_3D_ARGUMENT,
      handler: async (arg: unknown) => {
        const { target, tubeSides } = checkExport3dArgument(arg);
        const file = buildExportFile({ target, tubeSides }, needViewer().export3dYarn(), deps.saveLimitBytes);
        await deps.save(file.blob, deps.fileName(file.prefix, file.ext));
      },
    }),
  ];
}
