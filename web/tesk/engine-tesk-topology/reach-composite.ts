// A receiver's sketch with the reach fragments of the bind-off loops passed over it: the
// host's own strands come back as the face's template, the fragments as connector paths.
import { doubleLoops, doubleReachPair } from './doubling.ts';
import { BoundedCache, TemplateCache } from './sketch-template.ts';
import type { OverRule, ReachSide, TangleTemplate, TemplateSegment } from './tangle-types.ts';
import { parseTangleId, type TemplateStore } from './template-store.ts';

export interface ReceiverEntry {
  readonly side: ReachSide;
  readonly paired: boolean;
}

export interface ReachComposite {
  readonly host: readonly TemplateSegment[];
  readonly frag: Partial<Record<ReachSide, TemplateSegment>>;
  readonly fragInner: Partial<Record<ReachSide, TemplateSegment>>;
}

/** Composites cached per store key; one per composer owner. */
export class ReachComposer {
  private readonly composites = new BoundedCache<ReachComposite | null>();
  private readonly templates = new TemplateCache();

  composite(tangleId: string, entries: readonly ReceiverEntry[], store: TemplateStore): ReachComposite | null {
    const sorted = [...entries].sort((a, b) => (a.side === b.side ? 0 : a.side === 'left' ? -1 : 1));
    for (let i = 1; i < sorted.length; i++) {
      if (sorted[i]!.side === sorted[i - 1]!.side)
        throw new Error(`${tangleId} receives two pass-overs through one edge`);
    }
    const key = `${tangleId}|${sorted.map((e) => e.side + (e.paired ? '*' : '')).join(',')}|${store.cacheKeyFor(tangleId)}`;
    const cached = this.composites.get(key);
    if (cached !== undefined) return cached;
    const result = this.build(tangleId, sorted, store);
    this.composites.set(key, result);
    return result;
  }

  private build(tangleId: string, entries: readonly ReceiverEntry[], store: TemplateStore): ReachComposite | null {
    const { base, loops } = parseTangleId(tangleId);
    const host = store.sketchFor(base);
    if (host === null) return null;
    const taking = entries
      .map((entry) => ({ entry, fragment: store.reachFragment(base, host, entry.side) }))
      .filter((t) => t.fragment !== null);
    if (taking.length === 0) return null;
    const carried = host.strands.filter((s) => s.id === 'RL' || s.id === 'RR').map((s) => s.id);
    if (carried.length > 0) {
      throw new Error(
        `${tangleId}'s sketch already carries reach fragment ${carried.join(', ')} — publish the host alone, the fragment is added here`,
      );
    }
    const strandAt = (port: string) => {
      const strand = host.strands.find((s) => s.from === port || s.to === port);
      if (strand === undefined) throw new Error(`${tangleId} has no strand at ${port} for its reach fragment`);
      return strand.id;
    };
    const strands = [...host.strands];
    const overs: OverRule[] = [...host.overs];
    for (const { fragment } of taking) {
      strands.push(...fragment!.strands);
      for (const rule of fragment!.overs) overs.push({ ...rule, a: strandAt(rule.a) });
    }
    const sides = new Set(taking.map((t) => t.entry.side));
    const reachesOther = host.reach !== undefined && !(host.reach !== 'both' && sides.has(host.reach));
    const reach: TangleTemplate['reach'] = sides.size === 2 || reachesOther ? 'both' : taking[0]!.entry.side;
    let composite: TangleTemplate = { ...host, strands, overs, reach };
    if (loops.length > 0) composite = doubleLoops(composite, loops);
    for (const { entry } of taking) if (entry.paired) composite = doubleReachPair(composite, entry.side);
    const template = this.templates.template(composite, store.style);
    const own = store.sketchFor(tangleId);
    if (own === null) throw new Error(`no tangle for ${tangleId}`);
    const segmentOf = (id: string) => {
      const index = composite.strands.findIndex((s) => s.id === id);
      if (index < 0) throw new Error(`${tangleId} with its reach fragments has no strand ${id}`);
      return template.segments[index]!;
    };
    const frag: Partial<Record<ReachSide, TemplateSegment>> = {};
    const fragInner: Partial<Record<ReachSide, TemplateSegment>> = {};
    for (const { entry } of taking) {
      const id = entry.side === 'left' ? 'RL' : 'RR';
      frag[entry.side] = segmentOf(id);
      if (entry.paired) fragInner[entry.side] = segmentOf(`${id}i`);
    }
    return { host: own.strands.map((s) => segmentOf(s.id)), frag, fragInner };
  }
}
