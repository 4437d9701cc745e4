// Template stores: tangle id -> sketch -> template, with the doubled sketches and templates
// cached per store. A built-in template is computed the first time any store asks for it and
// shared from then on: loading the engine computes none.
import { RankTables } from './canonical.ts';
import { doubleLoops } from './doubling.ts';
import { reachFragmentFor } from './reach-fragments.ts';
import { BoundedCache, computeTemplate, TemplateCache } from './sketch-template.ts';
import type { ReachFragment, ReachSide, StyleOverride, TangleTemplate, YarnTemplate } from './tangle-types.ts';
import { TEMPLATE_KEYS, tableSketch } from './template-table.ts';

export interface TemplateStore {
  cacheKeyFor(id: string): string;
  sketchFor(id: string): TangleTemplate | null;
  readonly style: StyleOverride | null;
  template(id: string): YarnTemplate;
  hasTemplate(id: string): boolean;
  hasBarPorts(id: string): boolean;
  /** The reach fragment the host of a base id takes on one side, or null when it takes none. */
  reachFragment(hostKey: string, host: TangleTemplate, side: ReachSide): ReachFragment | null;
}

const BUILT_TEMPLATES = new Map<string, YarnTemplate>();
const BUILT_RANKS = new RankTables();

/** The built-in template of a table key, computed on first use; undefined for other ids. */
function builtTemplate(key: string): YarnTemplate | undefined {
  const known = BUILT_TEMPLATES.get(key);
  if (known !== undefined) return known;
  if (!KEY_SET.has(key)) return undefined;
  let template: YarnTemplate;
  try {
    template = Object.freeze(computeTemplate(tableSketch(key)!, null, BUILT_RANKS));
  } catch (error) {
    throw new Error(`template ${key}: ${(error as Error).message}`);
  }
  BUILT_TEMPLATES.set(key, template);
  return template;
}

const KEY_SET: ReadonlySet<string> = new Set(TEMPLATE_KEYS);

/** Splits "knit~0.0" into its base id and doubled loop indices. */
export function parseTangleId(id: string): { base: string; loops: number[] } {
  const at = id.indexOf('~');
  if (at < 0) return { base: id, loops: [] };
  const loops = id
    .slice(at + 1)
    .split('.')
    .filter((t) => t !== '')
    .map(Number);
  return { base: id.slice(0, at), loops };
}

function fragmentKey(hostKey: string, side: ReachSide): string {
  return `${parseTangleId(hostKey).base}|${side}`;
}

/** A fragment is drawn for its host's loops: one made for another count cannot be placed. */
function checkFragmentArity(host: TangleTemplate, fragment: ReachFragment | null): void {
  if (fragment !== null && fragment.loopsPerCell !== host.produces) {
    throw new Error('reach fragment arity must match its host');
  }
}

/** The store of the built-in table, with caches of its own. */
export class DefaultTemplateStore implements TemplateStore {
  protected readonly doubled = new BoundedCache<TangleTemplate>();
  protected readonly templates = new BoundedCache<YarnTemplate>();
  protected readonly cache = new TemplateCache();

  get style(): StyleOverride | null {
    return null;
  }

  cacheKeyFor(_id: string): string {
    return '';
  }

  protected baseSketch(base: string): TangleTemplate | null {
    return tableSketch(base);
  }

  sketchFor(id: string): TangleTemplate | null {
    const { base, loops } = parseTangleId(id);
    const sketch = this.baseSketch(base);
    if (sketch === null || loops.length === 0) return sketch;
    const cached = this.doubled.get(id);
    if (cached !== undefined) return cached;
    const doubled = doubleLoops(sketch, loops);
    this.doubled.set(id, doubled);
    return doubled;
  }

  template(id: string): YarnTemplate {
    const built = this.style === null && !this.overridden(id) ? builtTemplate(id) : undefined;
    if (built !== undefined) return built;
    const cached = this.templates.get(id);
    if (cached !== undefined) return cached;
    const sketch = this.sketchFor(id);
    if (sketch === null) throw new Error(`no tangle geometry for stitch ${JSON.stringify(id)}`);
    const template = this.cache.template(sketch, this.style);
    this.templates.set(id, template);
    return template;
  }

  protected overridden(_id: string): boolean {
    return false;
  }

  hasTemplate(id: string): boolean {
    return this.baseSketch(parseTangleId(id).base) !== null;
  }

  hasBarPorts(id: string): boolean {
    return this.sketchFor(id)?.bar === true;
  }

  reachFragment(hostKey: string, host: TangleTemplate, side: ReachSide): ReachFragment | null {
    return reachFragmentFor(hostKey, host, side);
  }

  /** Templates of ids with their base sketch: used by the reach composer's cache key. */
  templateOfSketch(sketch: TangleTemplate): YarnTemplate {
    return this.cache.template(sketch, this.style);
  }
}

/** A store whose sketches, templates and style an authoring tool may replace. */
export class EditableTemplateStore extends DefaultTemplateStore {
  private revision = 1;
  private readonly sketchOverrides = new Map<string, TangleTemplate>();
  private readonly templateOverrides = new Map<string, YarnTemplate>();
  private styleOverride: StyleOverride | null = null;
  private readonly versions = new Map<string, number>();
  /** "<base id>|<side>" -> the fragment that host takes there; null: none. */
  private readonly fragmentOverrides = new Map<string, ReachFragment | null>();

  override get style(): StyleOverride | null {
    return this.styleOverride;
  }

  override cacheKeyFor(id: string): string {
    return `${this.revision}:${this.versions.get(parseTangleId(id).base) ?? 0}`;
  }

  protected override baseSketch(base: string): TangleTemplate | null {
    return this.sketchOverrides.get(base) ?? tableSketch(base);
  }

  protected override overridden(id: string): boolean {
    return this.sketchOverrides.has(parseTangleId(id).base);
  }

  override template(id: string): YarnTemplate {
    return this.templateOverrides.get(id) ?? super.template(id);
  }

  override hasTemplate(id: string): boolean {
    return this.templateOverrides.has(id) || super.hasTemplate(id);
  }

  setSketch(id: string, sketch: TangleTemplate): void {
    const reach = sketch.strands.filter((s) => s.id === 'RL' || s.id === 'RR').map((s) => s.id);
    if (reach.length > 0) {
      throw new Error(
        `${id}'s sketch already carries reach fragment ${reach.join(', ')} — publish the host alone, the fragment is added by the composer`,
      );
    }
    this.sketchOverrides.set(id, sketch);
    this.touch(id);
  }

  setTemplate(id: string, template: YarnTemplate): void {
    this.templateOverrides.set(id, template);
    this.touch(id);
  }

  override reachFragment(hostKey: string, host: TangleTemplate, side: ReachSide): ReachFragment | null {
    const key = fragmentKey(hostKey, side);
    if (!this.fragmentOverrides.has(key)) return super.reachFragment(hostKey, host, side);
    const fragment = this.fragmentOverrides.get(key)!;
    // The host's sketch may have been replaced since; a fragment of the old arity is refused,
    // not bent to fit.
    checkFragmentArity(host, fragment);
    return fragment;
  }

  /**
   * Replaces the reach fragment a host takes on one side (null: it takes none there) for an
   * authoring tool; the composer uses it from its next composition of that host on.
   */
  setReachFragment(hostKey: string, host: TangleTemplate, side: ReachSide, fragment: ReachFragment | null): void {
    checkFragmentArity(host, fragment);
    this.fragmentOverrides.set(fragmentKey(hostKey, side), fragment);
    this.touch(hostKey);
  }

  setStyle(style: StyleOverride | null): void {
    this.styleOverride = style;
    this.templates.clear();
    this.revision++;
  }

  /** Drops every cached template and doubled sketch of a base id. */
  touch(id: string): void {
    const base = parseTangleId(id).base;
    for (const cache of [this.templates, this.doubled] as BoundedCache<unknown>[]) {
      for (const key of [...cache.keys()]) if (parseTangleId(key).base === base) cache.delete(key);
    }
    this.versions.set(base, (this.versions.get(base) ?? 0) + 1);
  }
}
