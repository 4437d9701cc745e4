// The one composition file of the web client: every plug-in that exists, one line each,
// pairing its manifest (known from the start) with the loader of its code (fetched when the
// kernel activates it). Where a line goes does not matter; the kernel orders the bundles (see
// bundle-order.ts, and the comment at the top of kernel/plugin-kernel.ts for how a plug-in
// joins).
import { manifest as copyLogsManifest } from './action-clipboard-log-copy/manifest.ts';
import { manifest as forceBailManifest } from './action-coordinator-force-bail/manifest.ts';
import { manifest as localeSetManifest } from './action-locale-set/manifest.ts';
import type { PluginBundle } from './kernel/manifest.ts';
import { manifest as topologyManifest } from './engine-tesk-topology/manifest.ts';
import { manifest as ecoModeManifest } from './service-eco-mode/manifest.ts';
import { manifest as notificationsManifest } from './service-notifications/manifest.ts';
import { manifest as apiClientManifest } from './system-api-client/manifest.ts';
import { manifest as autosaveTimerManifest } from './system-autosave-timer/manifest.ts';
import { manifest as commandRegistryManifest } from './system-command-registry/manifest.ts';
import { manifest as configManifest } from './system-config/manifest.ts';
import { manifest as coordinatorManifest } from './system-coordinator/manifest.ts';
import { manifest as eventsManifest } from './system-events/manifest.ts';
import { manifest as historyManifest } from './system-history/manifest.ts';
import { manifest as i18nManifest } from './system-i18n/manifest.ts';
import { manifest as localDbManifest } from './system-local-db/manifest.ts';
import { manifest as loggerManifest } from './system-logger/manifest.ts';
import { manifest as coreComponentsManifest } from './tolva-core-components/manifest.ts';
import { manifest as platformProfileManifest } from './system-platform-profile/manifest.ts';
import { manifest as renderLoopManifest } from './system-render-loop/manifest.ts';
import { manifest as resourceMonitorManifest } from './system-resource-monitor/manifest.ts';
import { manifest as runtimeProfileManifest } from './system-runtime-profile/manifest.ts';
import { manifest as serializationManifest } from './system-serialization/manifest.ts';
import { manifest as telemetryManifest } from './system-telemetry/manifest.ts';
import { manifest as inputManagerManifest } from './system-input-manager/manifest.ts';
import { manifest as shortcutsManifest } from './system-keyboard-shortcuts/manifest.ts';
import { manifest as uiRegistryManifest } from './system-ui-registry/manifest.ts';
import { manifest as themeEngineManifest } from './theme-engine/manifest.ts';
import { manifest as infrastructureManifest } from './system-tesk-infrastructure/manifest.ts';
import { manifest as userPrefsManifest } from './store-user-prefs/manifest.ts';
import { manifest as chartStateManifest } from './store-chart-state/manifest.ts';
import { manifest as patternLibraryManifest } from './store-pattern-library/manifest.ts';
import { manifest as chartCanvasManifest } from './ui-chart-canvas/manifest.ts';
import { manifest as canvasCommandsManifest } from './action-tesk-canvas/manifest.ts';
import { manifest as viewCommandsManifest } from './action-tesk-view/manifest.ts';
import { manifest as trackerCommandsManifest } from './action-tesk-tracker/manifest.ts';
import { manifest as selectionCommandsManifest } from './action-tesk-selection/manifest.ts';
import { manifest as toolbarManifest } from './ui-tesk-toolbar/manifest.ts';
import { manifest as simStateManifest } from './store-tesk-sim/manifest.ts';
import { manifest as documentLifecycleManifest } from './system-tesk-document-lifecycle/manifest.ts';
import { manifest as startupManifest } from './action-tesk-startup/manifest.ts';
import { manifest as fileCommandsManifest } from './action-tesk-file/manifest.ts';
import { manifest as teskTelemetryManifest } from './system-tesk-telemetry/manifest.ts';
import { manifest as problemsBadgeManifest } from './ui-tesk-problems/manifest.ts';
import { manifest as editHistoryManifest } from './system-edit-history/manifest.ts';
import { manifest as layoutStoreManifest } from './store-layout-manager/manifest.ts';
import { manifest as historyActionsManifest } from './action-tesk-history/manifest.ts';
import { manifest as chartActionsManifest } from './action-tesk-chart/manifest.ts';
import { manifest as yarnActionsManifest } from './action-tesk-yarn/manifest.ts';
import { manifest as componentPaneManifest } from './ui-component-pane/manifest.ts';
import { manifest as layoutRailsManifest } from './ui-layout-rails/manifest.ts';
import { manifest as localePickerManifest } from './ui-locale-picker/manifest.ts';
import { manifest as additionalPluginsManifest } from './ui-additional-plugins-modal/manifest.ts';
import { manifest as toolbarRegistryManifest } from './system-toolbar-registry/manifest.ts';
import { manifest as cursorManagerManifest } from './service-cursor-manager/manifest.ts';
import { manifest as startupStagesManifest } from './service-startup-stages/manifest.ts';
import { manifest as commandPaletteManifest } from './ui-command-palette/manifest.ts';
import { manifest as snackbarManifest } from './ui-snackbar-notifications/manifest.ts';
import { manifest as startupModalManifest } from './ui-startup-modal/manifest.ts';
import { manifest as saveModalManifest } from './ui-tesk-save-modal/manifest.ts';
import { manifest as resetModalManifest } from './ui-tesk-reset-modal/manifest.ts';
import { manifest as exportModalManifest } from './ui-tesk-export-modal/manifest.ts';

export const APPLICATION_BUNDLES: readonly PluginBundle[] = Object.freeze([
  { manifest: loggerManifest, load: () => import('./system-logger/index.ts') },
  { manifest: eventsManifest, load: () => import('./system-events/index.ts') },
  { manifest: coreComponentsManifest, load: () => import('./tolva-core-components/index.ts') },
  { manifest: coordinatorManifest, load: () => import('./system-coordinator/index.ts') },
  { manifest: i18nManifest, load: () => import('./system-i18n/index.ts') },
  { manifest: telemetryManifest, load: () => import('./system-telemetry/index.ts') },
  { manifest: platformProfileManifest, load: () => import('./system-platform-profile/index.ts') },
  { manifest: runtimeProfileManifest, load: () => import('./system-runtime-profile/index.ts') },
  { manifest: commandRegistryManifest, load: () => import('./system-command-registry/index.ts') },
  { manifest: notificationsManifest, load: () => import('./service-notifications/index.ts') },
  { manifest: copyLogsManifest, load: () => import('./action-clipboard-log-copy/index.ts') },
  { manifest: forceBailManifest, load: () => import('./action-coordinator-force-bail/index.ts') },
  { manifest: localeSetManifest, load: () => import('./action-locale-set/index.ts') },
  { manifest: autosaveTimerManifest, load: () => import('./system-autosave-timer/index.ts') },
  { manifest: resourceMonitorManifest, load: () => import('./system-resource-monitor/index.ts') },
  { manifest: renderLoopManifest, load: () => import('./system-render-loop/index.ts') },
  { manifest: ecoModeManifest, load: () => import('./service-eco-mode/index.ts') },
  { manifest: apiClientManifest, load: () => import('./system-api-client/index.ts') },
  { manifest: uiRegistryManifest, load: () => import('./system-ui-registry/index.ts') },
  { manifest: themeEngineManifest, load: () => import('./theme-engine/index.ts') },
  { manifest: infrastructureManifest, load: () => import('./system-tesk-infrastructure/index.ts') },
  { manifest: inputManagerManifest, load: () => import('./system-input-manager/index.ts') },
  { manifest: shortcutsManifest, load: () => import('./system-keyboard-shortcuts/index.ts') },
  { manifest: topologyManifest, load: () => import('./engine-tesk-topology/index.ts') },
  { manifest: historyManifest, load: () => import('./system-history/index.ts') },
  { manifest: serializationManifest, load: () => import('./system-serialization/index.ts') },
  { manifest: configManifest, load: () => import('./system-config/index.ts') },
  { manifest: localDbManifest, load: () => import('./system-local-db/index.ts') },
  { manifest: userPrefsManifest, load: () => import('./store-user-prefs/index.ts') },
  { manifest: chartStateManifest, load: () => import('./store-chart-state/index.ts') },
  { manifest: patternLibraryManifest, load: () => import('./store-pattern-library/index.ts') },
  { manifest: chartCanvasManifest, load: () => import('./ui-chart-canvas/index.ts') },
  { manifest: canvasCommandsManifest, load: () => import('./action-tesk-canvas/index.ts') },
  { manifest: viewCommandsManifest, load: () => import('./action-tesk-view/index.ts') },
  { manifest: trackerCommandsManifest, load: () => import('./action-tesk-tracker/index.ts') },
  { manifest: selectionCommandsManifest, load: () => import('./action-tesk-selection/index.ts') },
  { manifest: toolbarManifest, load: () => import('./ui-tesk-toolbar/index.ts') },
  { manifest: simStateManifest, load: () => import('./store-tesk-sim/index.ts') },
  {
    manifest: documentLifecycleManifest,
    load: () => import('./system-tesk-document-lifecycle/index.ts'),
  },
  { manifest: startupManifest, load: () => import('./action-tesk-startup/index.ts') },
  { manifest: fileCommandsManifest, load: () => import('./action-tesk-file/index.ts') },
  { manifest: teskTelemetryManifest, load: () => import('./system-tesk-telemetry/index.ts') },
  { manifest: problemsBadgeManifest, load: () => import('./ui-tesk-problems/index.ts') },
  { manifest: editHistoryManifest, load: () => import('./system-edit-history/index.ts') },
  { manifest: layoutStoreManifest, load: () => import('./store-layout-manager/index.ts') },
  { manifest: historyActionsManifest, load: () => import('./action-tesk-history/index.ts') },
  { manifest: chartActionsManifest, load: () => import('./action-tesk-chart/index.ts') },
  { manifest: yarnActionsManifest, load: () => import('./action-tesk-yarn/index.ts') },
  { manifest: componentPaneManifest, load: () => import('./ui-component-pane/index.ts') },
  { manifest: layoutRailsManifest, load: () => import('./ui-layout-rails/index.ts') },
  { manifest: localePickerManifest, load: () => import('./ui-locale-picker/index.ts') },
  { manifest: additionalPluginsManifest, load: () => import('./ui-additional-plugins-modal/index.ts') },
  { manifest: toolbarRegistryManifest, load: () => import('./system-toolbar-registry/index.ts') },
  { manifest: cursorManagerManifest, load: () => import('./service-cursor-manager/index.ts') },
  { manifest: startupStagesManifest, load: () => import('./service-startup-stages/index.ts') },
  { manifest: commandPaletteManifest, load: () => import('./ui-command-palette/index.ts') },
  { manifest: snackbarManifest, load: () => import('./ui-snackbar-notifications/index.ts') },
  { manifest: startupModalManifest, load: () => import('./ui-startup-modal/index.ts') },
  { manifest: saveModalManifest, load: () => import('./ui-tesk-save-modal/index.ts') },
  { manifest: resetModalManifest, load: () => import('./ui-tesk-reset-modal/index.ts') },
  { manifest: exportModalManifest, load: () => import('./ui-tesk-export-modal/index.ts') },
]);
