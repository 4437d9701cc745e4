// Provides the tool and view state services and registers the root element's style table with
// the page's theme.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { tolvaThemeOf } from '../../tolva/tokens/index.ts';
import { ACTIVE_TOOL_STATE, CURSOR_TARGET, TESK_OPS_MODE, TESK_TOOL_MODES, VIEWPORT_DIMS_STATE } from './api.ts';
import { teskAppStyles } from './app-styles.ts';
import {
  ActiveToolState,
  BodyCursorTarget,
  OpsModeState,
  ToolModesState,
  ViewportDimsStore,
} from './state-services.ts';

const TOKENS = [CURSOR_TARGET, ACTIVE_TOOL_STATE, VIEWPORT_DIMS_STATE, TESK_OPS_MODE, TESK_TOOL_MODES];

export default class SystemTeskInfrastructurePlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    tolvaThemeOf(document).registerStructureTokens(teskAppStyles.pluginId, teskAppStyles.styles);
    registry.provide(CURSOR_TARGET, () => new BodyCursorTarget(document.body));
    registry.provide(ACTIVE_TOOL_STATE, () => new ActiveToolState());
    registry.provide(VIEWPORT_DIMS_STATE, () => new ViewportDimsStore());
    registry.provide(TESK_OPS_MODE, () => new OpsModeState());
    registry.provide(TESK_TOOL_MODES, () => new ToolModesState());
    this.logger.log('activated');
  }

  deactivate(): void {
    for (const token of TOKENS) this.context.registry.unprovide(token);
    this.logger?.log('deactivated');
  }
}
