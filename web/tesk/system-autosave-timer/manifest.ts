import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-autosave-timer',
  version: '1.0.0',
  layer: 2,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
    },
  },
  // Reminders are for a finished start; until then there is nothing to remind of, so the
  // plug-in waits rather than arming a timer at every start.
  activationTriggers: ['onStartupFinished'],
};
