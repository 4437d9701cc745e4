// Contribution points: what a manifest's `contributes` holds under one key, and who takes it.
// The kernel knows no kind of contribution; the plug-in that owns a kind (the command
// registry for actions, the UI registry for overlays, the kernel for its four catalogs)
// registers a point for it, and the kernel walks the manifests to feed it. Entries under a key
// nobody has registered yet wait in the manifests until the point's owner registers it.

// When a plug-in's entries reach the point:
// - 'declared': every plug-in's, lazy ones included, as soon as the point is registered;
// - 'active': a plug-in's, once the plug-in is active;
// - 'listed': as 'active', but a lazy plug-in's already at start (so what it offers is listed
//   before its code runs), and again for every plug-in on each change of locale, because the
//   entries carry translated texts.
export type ContributionTiming = 'declared' | 'active' | 'listed';

export interface ContributionPoint<Entry = unknown> {
  // Where the list sits in `contributes`; a dot steps into a group ('ui.overlays' is
  // contributes.ui.overlays).
  readonly key: string;
  readonly timing: ContributionTiming;
  // One plug-in's raw list (undefined when it has none) made into entries. Throws when the
  // plug-in's list cannot be used; the message is the point's own.
  normalize(raw: unknown, pluginId: string): Entry[];
  // Hands one plug-in's entries to the owner; never called with an empty list.
  apply(pluginId: string, entries: readonly Entry[]): void;
}

// How far a plug-in has come: only declared, listed while lazy, or active.
export type PluginStage = 'declared' | 'listed' | 'active';

interface Registered {
  point: ContributionPoint;
  entries: Map<string, unknown[]>;
  kernelOwned: boolean;
}

function rawAt(contributes: Record<string, unknown> | undefined, key: string): unknown {
  let value: unknown = contributes;
  for (const step of key.split('.')) {
    if (typeof value !== 'object' || value === null) return undefined;
    value = (value as Record<string, unknown>)[step];
  }
  return value;
}

const reaches = (timing: ContributionTiming, stage: PluginStage): boolean =>
  timing === 'declared' || stage === 'active' || (timing === 'listed' && stage === 'listed');

// The kernel's generic walk over the registered points, for the plug-ins in activation order.
export class ContributionTable {
  private readonly points = new Map<string, Registered>();

  constructor(
    private readonly plugins: ReadonlyArray<{ name: string; contributes?: Record<string, unknown> }>,
    private readonly stageOf: (plugin: string) => PluginStage,
  ) {}

  // Normalises every plug-in's entries for the point and hands over those of the plug-ins the
  // point's timing has already reached. Returns the function that withdraws the point.
  register(point: ContributionPoint, kernelOwned = false): () => void {
    if (this.points.has(point.key)) throw new Error(`[kernel] contribution point "${point.key}" is already registered`);
    const entries = new Map<string, unknown[]>();
    for (const { name, contributes } of this.plugins) {
      const list = point.normalize(rawAt(contributes, point.key), name);
      if (list.length > 0) entries.set(name, list);
    }
    const registered: Registered = { point, entries, kernelOwned };
    this.points.set(point.key, registered);
    for (const { name } of this.plugins) this.applyOne(registered, name);
    return () => {
      if (this.points.get(point.key) === registered) this.points.delete(point.key);
    };
  }

  // A plug-in has become active: every point that waits for activation or listing gets its
  // entries.
  applyActivated(plugin: string): void {
    for (const registered of this.points.values()) {
      if (registered.point.timing !== 'declared') this.applyOne(registered, plugin);
    }
  }

  // Hands the entries of plug-ins just listed to the listed points, one point after another.
  applyListedByPoint(plugins: Iterable<string>): void {
    const names = [...plugins];
    for (const registered of this.points.values()) {
      if (registered.point.timing === 'listed') for (const name of names) this.applyOne(registered, name);
    }
  }

  // Hands the entries of the listed and active plug-ins to the listed points again, one
  // plug-in after another (after a change of locale).
  refreshListed(plugins: Iterable<string>): void {
    for (const name of plugins) {
      for (const registered of this.points.values()) {
        if (registered.point.timing === 'listed') this.applyOne(registered, name);
      }
    }
  }

  // Drops the points plug-ins registered; the kernel's own stay.
  dropPluginPoints(): void {
    for (const [key, registered] of this.points) if (!registered.kernelOwned) this.points.delete(key);
  }

  // Only when the point's timing has reached the plug-in's stage.
  private applyOne(registered: Registered, plugin: string): void {
    const entries = registered.entries.get(plugin);
    if (entries && reaches(registered.point.timing, this.stageOf(plugin))) registered.point.apply(plugin, entries);
  }
}
