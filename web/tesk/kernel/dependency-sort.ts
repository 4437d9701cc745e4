// Validates the manifests of a bundle list and orders them so that every plug-in comes after
// the providers of the services it requires. Among plug-ins without a dependency path between
// them, the bundle list's order decides.
import type { PluginManifest } from './manifest.ts';

export const KERNEL_PROVIDER = '__kernel';

export type SortableManifest = Pick<PluginManifest, 'name' | 'layer' | 'provides' | 'requires'>;

// kernelServices: the ids the kernel provides itself; requiring one adds no edge, and no
// plug-in may provide one.
export function sortByDependencies<M extends SortableManifest>(
  manifests: readonly M[],
  kernelServices: readonly string[],
): M[] {
  const byName = new Map<string, M>();
  for (const manifest of manifests) {
    if (byName.has(manifest.name)) throw new Error('[kernel] bundle naming conflict');
    byName.set(manifest.name, manifest);
  }

  const providers = new Map<string, string>(kernelServices.map((id) => [id, KERNEL_PROVIDER]));
  for (const manifest of manifests) {
    for (const id of Object.keys(manifest.provides ?? {})) {
      if (providers.has(id)) throw new Error(`[kernel] service conflict for "${id}"`);
      providers.set(id, manifest.name);
    }
  }

  const dependencies = new Map<string, string[]>();
  for (const manifest of manifests) {
    const list: string[] = [];
    for (const [id, requirement] of Object.entries(manifest.requires?.services ?? {})) {
      const provider = providers.get(id);
      if (provider === undefined) {
        if (requirement?.optional === true) continue;
        throw new Error(`[kernel] missing dependency: "${manifest.name}" requires "${id}" with no provider`);
      }
      if (provider === KERNEL_PROVIDER || provider === manifest.name) continue;
      const providerLayer = (byName.get(provider) as M).layer;
      if (manifest.layer < providerLayer) {
        throw new Error(
          `[kernel] layer violation: "${manifest.name}" (layer ${manifest.layer}) depends on "${provider}" (layer ${providerLayer})`,
        );
      }
      list.push(provider);
    }
    dependencies.set(manifest.name, list);
  }

  // Depth-first post-order, visiting dependencies in the order they were declared.
  const sorted: M[] = [];
  const finished = new Set<string>();
  const onPath = new Set<string>();
  const visit = (name: string): void => {
    if (finished.has(name)) return;
    if (onPath.has(name)) throw new Error(`[kernel] circular dependency involving "${name}"`);
    onPath.add(name);
    for (const dependency of dependencies.get(name) ?? []) visit(dependency);
    onPath.delete(name);
    finished.add(name);
    sorted.push(byName.get(name) as M);
  };
  for (const manifest of manifests) visit(manifest.name);
  return sorted;
}
