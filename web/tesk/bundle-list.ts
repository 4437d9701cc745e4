// The one composition file of the web client: every plug-in that exists, one line each.
// Where a line goes does not matter; the kernel orders the bundles (see bundle-order.ts and
// the comment at the top of kernel/plugin-kernel.ts for how a plug-in joins).
import type { PluginBundle, PluginManifest, PluginModule } from './kernel/manifest.ts';
import { APPLICATION_BUNDLE_ORDER } from './bundle-order.ts';

export type BundleModule = PluginModule & { manifest: PluginManifest };
export type BundleLoader = () => Promise<BundleModule>;

export const applicationBundleLoaders: readonly BundleLoader[] = [
  () => import('./system-logger/index.ts'),
  () => import('./system-events/index.ts'),
  () => import('./engine-tesk-topology/index.ts'),
];

// Loads the plug-in modules and puts them in the application's bundle order; a plug-in missing
// from that order comes last, in loading order.
export async function loadBundles(
  loaders: readonly BundleLoader[] = applicationBundleLoaders,
): Promise<PluginBundle[]> {
  const modules = await Promise.all(loaders.map((load) => load()));
  const bundles = modules.map((module): PluginBundle => {
    if (typeof module.manifest?.name !== 'string') throw new Error('[kernel] a plug-in module exports no manifest');
    return { manifest: module.manifest, module };
  });
  const position = (bundle: PluginBundle) => {
    const index = APPLICATION_BUNDLE_ORDER.indexOf(bundle.manifest.name);
    return index < 0 ? APPLICATION_BUNDLE_ORDER.length : index;
  };
  return bundles
    .map((bundle, index) => ({ bundle, index }))
    .sort((a, b) => position(a.bundle) - position(b.bundle) || a.index - b.index)
    .map(({ bundle }) => bundle);
}
