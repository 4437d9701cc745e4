// The template each face shows: its own, or for a face a bind-off loop is passed over, the
// composite of its sketch with the passing loops' reach fragments.
import type { FaceNeighbours } from './face-neighbours.ts';
import type { MeshFace } from './mesh-types.ts';
import type { ReachComposer, ReachComposite, ReceiverEntry } from './reach-composite.ts';
import type { TemplateSegment } from './tangle-types.ts';
import type { TemplateStore } from './template-store.ts';

export interface FaceSegments {
  readonly segmentsOf: readonly (readonly TemplateSegment[])[];
  /** Faces that receive a bind-off loop, and the composite of those that take a fragment. */
  readonly receivers: ReadonlySet<number>;
  readonly composites: ReadonlyMap<number, ReachComposite>;
}

export const isBindOff = (face: MeshFace): boolean => face.stitchId === 'bol' || face.stitchId === 'bor';

export function faceSegments(
  faces: readonly MeshFace[],
  neighbours: FaceNeighbours,
  store: TemplateStore,
  composer: ReachComposer,
): FaceSegments {
  const { left, right } = neighbours;
  const entriesOf = new Map<number, ReceiverEntry[]>();
  for (let i = 0; i < faces.length; i++) {
    const face = faces[i]!;
    if (!isBindOff(face)) continue;
    const target = face.stitchId === 'bol' ? left[i]! : right[i]!;
    if (target < 0) {
      throw new Error(
        `${face.stitchId} at face ${i} (row ${face.row}) leans off the fabric — nothing to pass its loop over`,
      );
    }
    const entry: ReceiverEntry = {
      side: face.stitchId === 'bol' ? 'right' : 'left',
      paired: (face.tangleId ?? face.stitchId) !== face.stitchId,
    };
    const list = entriesOf.get(target);
    if (list === undefined) entriesOf.set(target, [entry]);
    else list.push(entry);
  }
  const composites = new Map<number, ReachComposite>();
  const segmentsOf = faces.map((face, i) => {
    const id = face.tangleId ?? face.stitchId;
    const entries = entriesOf.get(i);
    if (entries !== undefined) {
      const composite = composer.composite(id, entries, store);
      if (composite !== null) {
        composites.set(i, composite);
        return composite.host;
      }
    }
    return store.template(id).segments;
  });
  return { segmentsOf, receivers: new Set(entriesOf.keys()), composites };
}
