// The one composition file of the web client: every plug-in that exists, one line each,
// pairing its manifest (known from the start) with the loader of its code (fetched when the
// kernel activates it). Where a line goes does not matter; the kernel orders the bundles (see
// bundle-order.ts, and the comment at the top of kernel/plugin-kernel.ts for how a plug-in
// joins).
import type { PluginBundle } from './kernel/manifest.ts';
import { manifest as eventsManifest } from './system-events/manifest.ts';
import { manifest as loggerManifest } from './system-logger/manifest.ts';
import { manifest as coreComponentsManifest } from './tolva-core-components/manifest.ts';

export const APPLICATION_BUNDLES: readonly PluginBundle[] = Object.freeze([
  { manifest: loggerManifest, load: () => import('./system-logger/index.ts') },
  { manifest: eventsManifest, load: () => import('./system-events/index.ts') },
  { manifest: coreComponentsManifest, load: () => import('./tolva-core-components/index.ts') },
]);
