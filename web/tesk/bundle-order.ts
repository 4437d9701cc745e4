// The application's bundle order: the platform plug-ins, then the application's. The kernel
// sorts by dependencies; among plug-ins without a dependency path between them this order
// decides. Plug-ins not built yet are listed here too but are absent from bundle-list.ts.
export const APPLICATION_BUNDLE_ORDER: readonly string[] = Object.freeze([
  '@pv/action-clipboard-log-copy',
  '@pv/action-coordinator-force-bail',
  '@common/action-locale-set',
  '@pv/tolva-core-components',
  '@pv/service-cursor-manager',
  '@pv/service-eco-mode',
  '@pv/service-notifications',
  '@pv/service-startup-stages',
  '@pv/store-layout-manager',
  '@pv/system-config',
  '@pv/system-api-client',
  '@pv/system-autosave-timer',
  '@pv/system-command-registry',
  '@pv/system-coordinator',
  '@pv/system-events',
  '@pv/system-history',
  '@pv/system-i18n',
  '@pv/system-input-manager',
  '@pv/system-keyboard-shortcuts',
  '@pv/system-local-db',
  '@pv/system-logger',
  '@pv/system-platform-profile',
  '@pv/system-render-loop',
  '@pv/system-resource-monitor',
  '@pv/system-runtime-profile',
  '@pv/system-serialization',
  '@pv/system-telemetry',
  '@pv/system-toolbar-registry',
  '@pv/system-ui-registry',
  '@pv/theme-engine',
  '@pv/ui-additional-plugins-modal',
  '@pv/ui-command-palette',
  '@pv/ui-component-pane',
  '@pv/ui-layout-rails',
  '@pv/ui-locale-picker',
  '@pv/ui-snackbar-notifications',
  '@pv/ui-startup-modal',
  '@tesk/action-tesk-canvas',
  '@tesk/action-tesk-chart',
  '@tesk/action-tesk-file',
  '@tesk/action-tesk-history',
  '@tesk/action-tesk-selection',
  '@tesk/action-tesk-sim',
  '@tesk/action-tesk-startup',
  '@tesk/action-tesk-tracker',
  '@tesk/action-tesk-view',
  '@tesk/action-tesk-yarn',
  '@tesk/engine-tesk-topology',
  '@tesk/store-chart-state',
  '@tesk/store-tesk-sim',
  '@tesk/store-pattern-library',
  '@tesk/store-user-prefs',
  '@tesk/system-edit-history',
  '@tesk/system-tesk-document-lifecycle',
  '@tesk/system-tesk-infrastructure',
  '@tesk/system-tesk-telemetry',
  '@tesk/ui-chart-canvas',
  '@tesk/ui-tesk-color-catalog',
  '@tesk/ui-tesk-export-modal',
  '@tesk/ui-tesk-feedback-modal',
  '@tesk/ui-tesk-import-modal',
  '@tesk/ui-tesk-instructions-modal',
  '@tesk/ui-tesk-pattern-modal',
  '@tesk/ui-tesk-problems',
  '@tesk/ui-tesk-properties-panel',
  '@tesk/ui-tesk-reset-modal',
  '@tesk/ui-tesk-save-modal',
  '@tesk/ui-tesk-sim-export-modal',
  '@tesk/ui-tesk-start-modal',
  '@tesk/ui-tesk-toolbar',
  '@tesk/ui-yarn-viewer',
]);

// The bundles in the application's bundle order; a plug-in missing from that order comes last,
// in list order.
export function inBundleOrder<B extends { manifest: { name: string } }>(bundles: readonly B[]): B[] {
  const position = (bundle: B) => {
    const index = APPLICATION_BUNDLE_ORDER.indexOf(bundle.manifest.name);
    return index < 0 ? APPLICATION_BUNDLE_ORDER.length : index;
  };
  return bundles
    .map((bundle, index) => ({ bundle, index }))
    .sort((a, b) => position(a.bundle) - position(b.bundle) || a.index - b.index)
    .map(({ bundle }) => bundle);
}
