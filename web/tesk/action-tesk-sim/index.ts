// The simulation commands plug-in: registers the tesk.sim.* commands over the simulation
// state, the chart and the mounted yarn viewer.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { isDesktopShell, saveBlobAs, timestampedFileName } from '../native-shell/api.ts';
import { YARN_VIEWER_TAG } from '../sim-orchestration/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_SIM_STATE } from '../store-tesk-sim/api.ts';
import { TESK_SIM_EXPORT_MODAL } from '../ui-tesk-sim-export-modal/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { BROWSER_SAVE_LIMIT_BYTES, DESKTOP_SAVE_LIMIT_BYTES } from '../yarn-export/api.ts';
import { simCommandDefs, type SimExportModal, type SimViewer } from './sim-commands.ts';

export default class SimCommandPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const ui = registry.consume(UI_REGISTRY);
    this.unregister = registry.consume(SYSTEM_COMMANDS).registerCommandDefs(
      simCommandDefs({
        simState: registry.consume(TESK_SIM_STATE),
        chart: registry.consume(TESK_CHART_READER),
        viewer: () => (ui.getComponentInstance(YARN_VIEWER_TAG) as unknown as SimViewer | undefined) ?? null,
        exportModal: () => registry.tryConsume(TESK_SIM_EXPORT_MODAL) as SimExportModal | null,
        save: (blob, fileName) => saveBlobAs(blob, fileName),
        saveLimitBytes: isDesktopShell() ? DESKTOP_SAVE_LIMIT_BYTES : BROWSER_SAVE_LIMIT_BYTES,
        fileName: (prefix, ext) => timestampedFileName(prefix, ext),
      }),
    );
    this.logger.log('activated');
  }

  deactivate(): void {
    this.unregister?.();
    this.unregister = null;
    this.logger?.log('deactivated');
  }
}
