// The selection commands plug-in: registers the tesk.selection.* and tesk.clipboard.clear
// commands. It keeps no state: the selection and clipboard are the canvas's, the mode is
// TESK_OPS_MODE@1's.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { TESK_PATTERN_LIBRARY } from '../store-pattern-library/api.ts';
import { SYSTEM_COMMANDS, type EnablementSource } from '../system-command-registry/api.ts';
import { listenWindowEvent, SELECTION_CHANGED } from '../system-events/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { TESK_OPS_MODE } from '../system-tesk-infrastructure/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { CHART_CANVAS_TAG, type SelectionCanvasElement } from '../ui-chart-canvas/api.ts';
import { selectionCommandDefs } from './selection-commands.ts';

const selectionChanged: EnablementSource = {
  subscribe(listener) {
    return listenWindowEvent(window, SELECTION_CHANGED, () => (listener as () => void)());
  },
};

export default class ActionTeskSelectionPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const ui = registry.consume(UI_REGISTRY);
    const i18n = registry.consume(I18N);
    this.unregister = registry.consume(SYSTEM_COMMANDS).registerCommandDefs(
      selectionCommandDefs({
        findCanvas: () => ui.getComponentInstance(CHART_CANVAS_TAG) as SelectionCanvasElement | undefined,
        mode: registry.consume(TESK_OPS_MODE),
        patterns: registry.consume(TESK_PATTERN_LIBRARY),
        notifications: registry.consume(SERVICE_NOTIFICATIONS),
        texts: { t: (key, params) => i18n.t(key, params), tPlural: (key, n, params) => i18n.tPlural(key, n, params) },
        selectionChanged,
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
