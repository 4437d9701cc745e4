// The properties panel plug-in: defines the panel, its charting tab, the stitch palette, the
// operations tab, the colour picker and the yarn editor, registers the panel's and the editor's
// style tables with the theme, and places the panel on the foreground layer at order 100 (after
// the chart canvas and the 3-D view, before the dialogs).
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { FOREGROUND_LAYER, UI_REGISTRY, type UiContribution } from '../system-ui-registry/api.ts';
import { defineTeskSection } from '../ui-section/api.ts';
import { tolvaThemeOf } from '../../tolva/tokens/index.ts';
import { defineChartingTab } from './charting-tab.ts';
import { defineColorPicker } from './color-picker.ts';
import { INFO_TAB_TAG, PANEL_TAG, SIMULATION_TAB_TAG, TRACKER_TAB_TAG } from './panel-seams.ts';
import { TeskPanelInfo } from './info-tab.ts';
import { defineOperationsTab } from './operations-tab.ts';
import { defineSimNotice, simNoticeStyles } from './simulation-notice-element.ts';
import { TeskPanelSimulation } from './simulation-tab.ts';
import { TeskPanelTracker } from './tracker-tab.ts';
import { TeskPropertiesPanel } from './panel-element.ts';
import { panelStyles } from './panel-theme.ts';
import { defineStitchPalette } from './stitch-palette.ts';
import { defineYarnEditor, yarnEditorStyles } from './yarn-editor.ts';

const CONTRIBUTION: UiContribution = { point: FOREGROUND_LAYER, componentTag: PANEL_TAG, order: 100 };

export default class PropertiesPanelPlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const theme = tolvaThemeOf(document);
    theme.registerStructureTokens(panelStyles.pluginId, panelStyles.styles);
    theme.registerStructureTokens(yarnEditorStyles.pluginId, yarnEditorStyles.styles);
    theme.registerStructureTokens(simNoticeStyles.pluginId, simNoticeStyles.styles);
    defineTeskSection();
    defineColorPicker();
    defineYarnEditor();
    defineChartingTab();
    defineStitchPalette();
    defineOperationsTab();
    defineSimNotice();
    const tabs: [string, CustomElementConstructor][] = [
      [TRACKER_TAB_TAG, TeskPanelTracker],
      [SIMULATION_TAB_TAG, TeskPanelSimulation],
      [INFO_TAB_TAG, TeskPanelInfo],
    ];
    for (const [tag, element] of tabs) if (!customElements.get(tag)) customElements.define(tag, element);
    if (!customElements.get(PANEL_TAG)) customElements.define(PANEL_TAG, TeskPropertiesPanel);
    registry.consume(UI_REGISTRY).register(CONTRIBUTION);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.tryConsume(UI_REGISTRY)?.unregister(CONTRIBUTION);
    this.logger?.log('deactivated');
  }
}
