// The manifests of the whole application (built or not yet), reduced to what ordering needs:
// name, layer, provided services (with "!" marking an eager one), required services and
// activation triggers. A test fixture: the sort of the real bundle list must give the
// application's activation order.
import type { PluginManifest } from '../manifest.ts';

interface Row {
  layer: number;
  provides?: string[];
  requires?: string[];
  triggers?: string[];
}

const rows: Record<string, Row> = {
  '@pv/action-clipboard-log-copy': { layer: 4, requires: ['SYSTEM_COMMANDS', 'LOGGER'] },
  '@pv/action-coordinator-force-bail': {
    layer: 3,
    requires: ['SYSTEM_COMMANDS', 'LOGGER', 'SYSTEM_COORDINATOR', 'SERVICE_NOTIFICATIONS', 'EVENTS'],
  },
  '@common/action-locale-set': { layer: 3, requires: ['SYSTEM_COMMANDS', 'I18N', 'LOGGER'] },
  '@pv/tolva-core-components': { layer: 4, provides: ['DIALOG_SERVICE'] },
  '@pv/service-cursor-manager': {
    layer: 4,
    provides: ['CURSOR_MANAGER'],
    requires: ['LOGGER', 'CURSOR_TARGET', 'CURSOR_POLICIES_CATALOG', 'EVENTS', 'ACTIVE_TOOL_STATE', 'INPUT_MANAGER'],
    triggers: ['onBarrier:APP_INTERACTIVE'],
  },
  '@pv/service-eco-mode': {
    layer: 2,
    provides: ['SERVICE_ECO_MODE'],
    requires: ['LOGGER', 'EVENTS', 'RENDER_LOOP', 'SYSTEM_RUNTIME_PROFILE'],
    triggers: ['onBarrier:CORE_READY', 'onCommand:common.eco.toggle'],
  },
  '@pv/service-notifications': { layer: 2, provides: ['SERVICE_NOTIFICATIONS'], requires: ['EVENTS', 'LOGGER'] },
  '@pv/service-startup-stages': { layer: 1, requires: ['SYSTEM_COORDINATOR', 'LOGGER'] },
  '@pv/store-layout-manager': {
    layer: 2,
    provides: ['LAYOUT_STORE'],
    requires: [
      'LOGGER',
      'UI_REGISTRY',
      'EVENTS',
      'SERIALIZATION_MANAGER',
      'SYSTEM_COORDINATOR',
      'LAYOUT_DEFAULTS_CATALOG',
      'VIEWPORT_DIMS_STATE',
      'SYSTEM_CONFIG',
      'SYSTEM_RUNTIME_PROFILE',
      'I18N',
    ],
  },
  '@pv/system-config': {
    layer: 1,
    provides: ['SYSTEM_CONFIG'],
    requires: ['LOGGER', 'SYSTEM_PLATFORM_PROFILE', 'SYSTEM_RUNTIME_PROFILE', 'SERIALIZATION_MANAGER'],
  },
  '@pv/system-api-client': {
    layer: 2,
    provides: ['SYSTEM_API_CLIENT'],
    requires: ['LOGGER', 'EVENTS', 'SYSTEM_CONFIG'],
  },
  '@pv/system-autosave-timer': { layer: 2, requires: ['LOGGER', 'SERVICE_NOTIFICATIONS', 'EVENTS'] },
  '@pv/system-command-registry': {
    layer: 1,
    provides: ['SYSTEM_COMMANDS!'],
    requires: ['LOGGER', 'EVENTS', 'TELEMETRY', 'SYSTEM_RUNTIME_PROFILE', 'I18N'],
  },
  '@pv/system-coordinator': { layer: 1, provides: ['SYSTEM_COORDINATOR!'], requires: ['LOGGER', 'EVENTS'] },
  '@pv/system-events': { layer: 1, provides: ['EVENTS'], requires: ['LOGGER'] },
  '@pv/system-history': {
    layer: 1,
    provides: ['HISTORY_SERVICE'],
    requires: ['LOGGER', 'EVENTS', 'SYSTEM_COORDINATOR', 'MEMORY_MONITOR'],
  },
  '@pv/system-i18n': { layer: 1, provides: ['I18N!'], requires: ['LOGGER'] },
  '@pv/system-input-manager': {
    layer: 2,
    provides: ['INPUT_MANAGER!'],
    requires: ['LOGGER', 'EVENTS', 'ACTIVE_TOOL_STATE', 'SYSTEM_CONFIG', 'SYSTEM_RUNTIME_PROFILE'],
  },
  '@pv/system-keyboard-shortcuts': {
    layer: 3,
    provides: ['KEYBOARD_SHORTCUTS'],
    requires: ['EVENTS', 'LOGGER', 'SHORTCUTS_CATALOG', 'SYSTEM_COMMANDS'],
  },
  '@pv/system-local-db': {
    layer: 2,
    provides: ['LOCAL_DB_SERVICE'],
    requires: ['LOGGER', 'SERVICE_NOTIFICATIONS', 'SYSTEM_COORDINATOR'],
  },
  '@pv/system-logger': { layer: 1, provides: ['LOGGER'] },
  '@pv/system-platform-profile': { layer: 1, provides: ['SYSTEM_PLATFORM_PROFILE'], requires: ['LOGGER'] },
  '@pv/system-render-loop': { layer: 1, provides: ['RENDER_LOOP!'], requires: ['LOGGER', 'SYSTEM_RUNTIME_PROFILE'] },
  '@pv/system-resource-monitor': {
    layer: 1,
    provides: ['MEMORY_MONITOR', 'SYSTEM_STORAGE_MONITOR'],
    requires: ['LOGGER', 'EVENTS', 'SYSTEM_PLATFORM_PROFILE'],
  },
  '@pv/system-runtime-profile': {
    layer: 1,
    provides: ['SYSTEM_RUNTIME_PROFILE'],
    requires: ['LOGGER', 'SYSTEM_PLATFORM_PROFILE'],
  },
  '@pv/system-serialization': {
    layer: 1,
    provides: ['SERIALIZATION_MANAGER'],
    requires: ['LOGGER', 'SYSTEM_PLATFORM_PROFILE', 'EVENTS', 'MEMORY_MONITOR'],
  },
  '@pv/system-telemetry': { layer: 1, provides: ['TELEMETRY!'], requires: ['LOGGER', 'EVENTS', 'SYSTEM_COORDINATOR'] },
  '@pv/system-toolbar-registry': { layer: 2, provides: ['TOOLBAR_REGISTRY'], requires: ['LOGGER'] },
  '@pv/system-ui-registry': {
    layer: 1,
    provides: ['UI_REGISTRY'],
    requires: ['LOGGER', 'EVENTS', 'SYSTEM_RUNTIME_PROFILE'],
  },
  '@pv/theme-engine': { layer: 1, provides: ['THEME_ENGINE'], requires: ['LOGGER', 'EVENTS'] },
  '@pv/ui-additional-plugins-modal': {
    layer: 4,
    provides: ['ADDITIONAL_PLUGINS_REGISTRY', 'UI_ADDITIONAL_PLUGINS_MODAL'],
    requires: ['SYSTEM_COMMANDS', 'UI_REGISTRY', 'LOGGER', 'LAYOUT_STORE'],
  },
  '@pv/ui-command-palette': {
    layer: 4,
    requires: ['LOGGER', 'SYSTEM_COMMANDS', 'UI_REGISTRY', 'KEYBOARD_SHORTCUTS', 'SYSTEM_COORDINATOR'],
    triggers: ['onCommand:common.commandPalette.show', 'onBarrier:APP_INTERACTIVE'],
  },
  '@pv/ui-component-pane': {
    layer: 4,
    provides: ['UI_COMPONENT_PANE'],
    requires: ['LOGGER', 'UI_REGISTRY', 'SYSTEM_CONFIG'],
  },
  '@pv/ui-layout-rails': { layer: 4, requires: ['LOGGER', 'EVENTS', 'LAYOUT_STORE'] },
  '@pv/ui-locale-picker': {
    layer: 4,
    provides: ['LOCALE_PICKER_MODAL'],
    requires: ['LOGGER', 'UI_REGISTRY', 'I18N', 'SYSTEM_COMMANDS'],
  },
  '@pv/ui-snackbar-notifications': { layer: 4, requires: ['LOGGER', 'EVENTS', 'SERVICE_NOTIFICATIONS', 'UI_REGISTRY'] },
  '@pv/ui-startup-modal': { layer: 1, requires: ['SYSTEM_COORDINATOR', 'LOGGER'] },
  '@tesk/action-tesk-canvas': {
    layer: 5,
    requires: ['LOGGER', 'SYSTEM_COMMANDS', 'UI_REGISTRY', 'TESK_CHART_STATE', 'TESK_EDIT_HISTORY'],
  },
  '@tesk/action-tesk-chart': {
    layer: 5,
    requires: ['LOGGER', 'SYSTEM_COMMANDS', 'TESK_CHART_STATE', 'TESK_EDIT_HISTORY'],
  },
  '@tesk/action-tesk-file': {
    layer: 5,
    requires: [
      'LOGGER',
      'I18N',
      'EVENTS',
      'SERVICE_NOTIFICATIONS',
      'TELEMETRY',
      'SYSTEM_COMMANDS',
      'TESK_DOCUMENT_LIFECYCLE',
      'TESK_SAVE_MODAL',
      'TESK_IMPORT_MODAL',
      'TESK_EXPORT_MODAL',
      'TESK_INSTRUCTIONS_MODAL',
      'TESK_RESET_MODAL',
    ],
  },
  '@tesk/action-tesk-history': { layer: 5, requires: ['LOGGER', 'SYSTEM_COMMANDS', 'TESK_EDIT_HISTORY'] },
  '@tesk/action-tesk-selection': {
    layer: 5,
    requires: [
      'LOGGER',
      'I18N',
      'SYSTEM_COMMANDS',
      'UI_REGISTRY',
      'TESK_OPS_MODE',
      'TESK_PATTERN_LIBRARY',
      'SERVICE_NOTIFICATIONS',
    ],
  },
  '@tesk/action-tesk-sim': {
    layer: 5,
    requires: [
      'LOGGER',
      'SYSTEM_COMMANDS',
      'UI_REGISTRY',
      'TESK_SIM_STATE',
      'TESK_CHART_STATE',
      'TESK_SIM_EXPORT_MODAL',
    ],
  },
  '@tesk/action-tesk-startup': {
    layer: 4,
    requires: [
      'LOGGER',
      'I18N',
      'TELEMETRY',
      'SYSTEM_COORDINATOR',
      'SYSTEM_CONFIG',
      'TESK_DOCUMENT_LIFECYCLE',
      'SERVICE_NOTIFICATIONS',
      'LOCAL_DB_SERVICE',
    ],
  },
  '@tesk/action-tesk-tracker': { layer: 5, requires: ['LOGGER', 'SYSTEM_COMMANDS', 'UI_REGISTRY'] },
  '@tesk/action-tesk-view': { layer: 5, requires: ['LOGGER', 'SYSTEM_COMMANDS', 'THEME_ENGINE', 'TESK_USER_PREFS'] },
  '@tesk/action-tesk-yarn': {
    layer: 5,
    requires: ['LOGGER', 'SYSTEM_COMMANDS', 'TESK_CHART_STATE', 'TESK_EDIT_HISTORY', 'TESK_USER_PREFS'],
  },
  '@tesk/engine-tesk-topology': { layer: 3, provides: ['TESK_TOPOLOGY_ENGINE'], requires: ['LOGGER'] },
  '@tesk/store-chart-state': {
    layer: 2,
    provides: ['TESK_CHART_STATE'],
    requires: ['LOGGER', 'I18N', 'SERIALIZATION_MANAGER'],
  },
  '@tesk/store-tesk-sim': { layer: 2, provides: ['TESK_SIM_STATE'], requires: ['SERIALIZATION_MANAGER'] },
  '@tesk/store-pattern-library': {
    layer: 2,
    provides: ['TESK_PATTERN_LIBRARY'],
    requires: ['LOGGER', 'SERIALIZATION_MANAGER'],
  },
  '@tesk/store-user-prefs': { layer: 2, provides: ['TESK_USER_PREFS'] },
  '@tesk/system-edit-history': {
    layer: 3,
    provides: ['TESK_EDIT_HISTORY'],
    requires: ['LOGGER', 'TESK_CHART_STATE', 'HISTORY_SERVICE'],
  },
  '@tesk/system-tesk-document-lifecycle': {
    layer: 3,
    provides: ['TESK_DOCUMENT_LIFECYCLE'],
    requires: [
      'SYSTEM_COORDINATOR',
      'LOGGER',
      'TESK_CHART_STATE',
      'HISTORY_SERVICE',
      'SERIALIZATION_MANAGER',
      'SYSTEM_CONFIG',
      'TESK_SIM_STATE',
      'LAYOUT_STORE',
      'LOCAL_DB_SERVICE',
      'TESK_USER_PREFS',
      'TESK_PATTERN_LIBRARY',
      'UI_REGISTRY',
      'I18N',
    ],
  },
  '@tesk/system-tesk-infrastructure': {
    layer: 2,
    provides: ['CURSOR_TARGET', 'ACTIVE_TOOL_STATE', 'VIEWPORT_DIMS_STATE', 'TESK_OPS_MODE', 'TESK_TOOL_MODES'],
    requires: ['LOGGER'],
  },
  '@tesk/system-tesk-telemetry': {
    layer: 2,
    requires: ['TELEMETRY', 'LOGGER', 'EVENTS', 'TESK_CHART_STATE', 'I18N', 'SYSTEM_PLATFORM_PROFILE'],
  },
  '@tesk/ui-chart-canvas': {
    layer: 4,
    requires: [
      'LOGGER',
      'UI_REGISTRY',
      'TELEMETRY',
      'EVENTS',
      'SYSTEM_COORDINATOR',
      'TESK_CHART_STATE',
      'TESK_EDIT_HISTORY',
      'TESK_USER_PREFS',
      'TESK_SIM_STATE',
    ],
  },
  '@tesk/ui-tesk-color-catalog': {
    layer: 4,
    provides: ['TESK_COLOR_CATALOG_MODAL'],
    requires: ['LOGGER', 'UI_REGISTRY', 'I18N'],
  },
  '@tesk/ui-tesk-export-modal': {
    layer: 4,
    provides: ['TESK_EXPORT_MODAL'],
    requires: ['LOGGER', 'UI_REGISTRY', 'TESK_USER_PREFS'],
  },
  '@tesk/ui-tesk-feedback-modal': { layer: 4, provides: ['TESK_FEEDBACK_MODAL'], requires: ['LOGGER', 'UI_REGISTRY'] },
  '@tesk/ui-tesk-import-modal': {
    layer: 4,
    provides: ['TESK_IMPORT_MODAL'],
    requires: ['SYSTEM_COMMANDS', 'LOGGER', 'TESK_CHART_STATE', 'UI_REGISTRY'],
  },
  '@tesk/ui-tesk-instructions-modal': {
    layer: 4,
    provides: ['TESK_INSTRUCTIONS_MODAL'],
    requires: ['LOGGER', 'UI_REGISTRY'],
  },
  '@tesk/ui-tesk-pattern-modal': {
    layer: 4,
    provides: ['TESK_PATTERN_LIBRARY_MODAL'],
    requires: ['SYSTEM_COMMANDS', 'LOGGER', 'UI_REGISTRY', 'TESK_CHART_STATE', 'TESK_PATTERN_LIBRARY'],
  },
  '@tesk/ui-tesk-problems': {
    layer: 4,
    requires: ['LOGGER', 'I18N', 'UI_REGISTRY', 'TESK_CHART_STATE', 'TESK_USER_PREFS'],
  },
  '@tesk/ui-tesk-properties-panel': {
    layer: 4,
    requires: [
      'LOGGER',
      'I18N',
      'SYSTEM_COMMANDS',
      'UI_REGISTRY',
      'TESK_CHART_STATE',
      'TESK_USER_PREFS',
      'TESK_SIM_STATE',
    ],
  },
  '@tesk/ui-tesk-reset-modal': {
    layer: 4,
    provides: ['TESK_RESET_MODAL'],
    requires: ['LOGGER', 'UI_REGISTRY', 'SYSTEM_COMMANDS'],
  },
  '@tesk/ui-tesk-save-modal': { layer: 4, provides: ['TESK_SAVE_MODAL'], requires: ['LOGGER', 'UI_REGISTRY'] },
  '@tesk/ui-tesk-sim-export-modal': {
    layer: 4,
    provides: ['TESK_SIM_EXPORT_MODAL'],
    requires: ['LOGGER', 'UI_REGISTRY'],
  },
  '@tesk/ui-tesk-start-modal': {
    layer: 4,
    provides: ['TESK_START_MODAL'],
    requires: ['LOGGER', 'UI_REGISTRY', 'TESK_USER_PREFS', 'SYSTEM_COORDINATOR', 'SYSTEM_COMMANDS'],
  },
  '@tesk/ui-tesk-toolbar': {
    layer: 4,
    requires: ['LOGGER', 'UI_REGISTRY', 'TESK_EDIT_HISTORY', 'TESK_SIM_STATE', 'TESK_USER_PREFS'],
  },
  '@tesk/ui-yarn-viewer': {
    layer: 4,
    requires: [
      'SYSTEM_COMMANDS',
      'LOGGER',
      'UI_REGISTRY',
      'TESK_CHART_STATE',
      'TESK_TOPOLOGY_ENGINE',
      'TESK_SIM_STATE',
      'RENDER_LOOP',
      'TELEMETRY',
    ],
  },
};

export function applicationManifest(name: string): PluginManifest {
  const row = rows[name];
  if (!row) throw new Error(`no manifest row for ${name}`);
  const provides: NonNullable<PluginManifest['provides']> = {};
  for (const entry of row.provides ?? []) {
    const eager = entry.endsWith('!');
    provides[`${eager ? entry.slice(0, -1) : entry}@1`] = eager
      ? { version: '^1.0.0', eager: true }
      : { version: '^1.0.0' };
  }
  const services: Record<string, { version: string }> = {};
  for (const id of row.requires ?? []) services[`${id}@1`] = { version: '^1.0.0' };
  return {
    name,
    version: '1.0.0',
    layer: row.layer,
    provides,
    requires: { services },
    ...(row.triggers ? { activationTriggers: row.triggers } : {}),
  };
}

export const applicationManifestNames = Object.keys(rows);
