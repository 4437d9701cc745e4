// The problems badge plug-in: defines tesk-problem-status and places it on the foreground
// layer (order 6, above the toolbar's 5).
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { FOREGROUND_LAYER, UI_REGISTRY, type UiContribution } from '../system-ui-registry/api.ts';
import { defineStyles, semantic, tolvaThemeOf } from '../../tolva/tokens/index.ts';
import { PROBLEM_STATUS_TAG, defineProblemStatus } from './problem-status.ts';

// The list opens in a popover on the theme's glass surface (its primary background), so its
// text takes the primary text colour of the same theme.
const problemStyles = defineStyles(PROBLEM_STATUS_TAG, { listText: semantic('text.primary') });

const CONTRIBUTION: UiContribution = { point: FOREGROUND_LAYER, componentTag: PROBLEM_STATUS_TAG, order: 6 };

export default class ProblemsBadgePlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    defineProblemStatus();
    tolvaThemeOf(document).registerStructureTokens(problemStyles.pluginId, problemStyles.styles);
    registry.consume(UI_REGISTRY).register(CONTRIBUTION);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.tryConsume(UI_REGISTRY)?.unregister(CONTRIBUTION);
    this.logger?.log('deactivated');
  }
}
