// Yarn path composition: every face shows its template stretched over its corners, segment
// ends meet at matching ports, and the walk through those meetings gives continuous chains,
// cut into spans (one stitch's yarn between side exits, or half a loop). Each phase lives in
// its own module and hands the next the tables it built; this is the order they run in.
import { walkChains } from './chain-walk.ts';
import { DEFAULT_TURNING, type ComposeInput, type Composition } from './composition-types.ts';
import { joinCinch, sendBindOffs } from './edge-links.ts';
import { addCourseSkips, addSelvedgeTurns } from './edge-spans.ts';
import { faceNeighbours } from './face-neighbours.ts';
import { faceSegments } from './face-segments.ts';
import { liftBars } from './lifted-bars.ts';
import { matchPorts } from './port-matching.ts';
import { PortTable } from './port-table.ts';

export {
  DEFAULT_TURNING,
  type ComposeInput,
  type Composition,
  type TurningSettings,
  type YarnSpan,
} from './composition-types.ts';
export { PointChain } from './point-chain.ts';

export function compose(input: ComposeInput): Composition {
  const { faces, seamWrap, continuations, yarnRadius: r } = input;
  if (seamWrap && continuations.includes('mid-course-turn')) {
    throw new Error('round turn charts: yarn composition lands at R3 (short-rows doc §8f)');
  }
  const out: Composition = { chains: [], spans: [], groupKeys: [] };
  if (faces.length === 0) return out;
  const neighbours = faceNeighbours(faces, seamWrap);
  const segments = faceSegments(faces, neighbours, input.store, input.composer);
  const table = new PortTable(faces, segments.segmentsOf, input.positions, r);
  matchPorts(table, neighbours);
  // Port overrides are all set here, before the first line is drawn for the walk.
  liftBars(table, neighbours, input.store);
  sendBindOffs(table, neighbours, segments, r);
  joinCinch(table);
  walkChains(table, r, out, input.scratch);
  if (!seamWrap) {
    addSelvedgeTurns({ table, neighbours, continuations, turning: input.turning ?? DEFAULT_TURNING, r }, out);
  }
  addCourseSkips(table, neighbours, out);
  return out;
}
