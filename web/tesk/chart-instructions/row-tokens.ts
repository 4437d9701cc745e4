// A chart row as the knitter works it: one token per stitch, in working order, with the text
// written for it. Brioche stitches that work no yarn over are written as their plain
// equivalent, and wrong-side rows name each stitch as it is worked from that side.
import { isTurnStitch, resolveStitch, type ChartCell, type StitchDefinition } from '../chart-model/api.ts';
import { yarnOverDepthKey } from '../chart-problems/api.ts';

export interface RowToken {
  /** The stitch id as worked ("purl", "knit*2" for two knits standing for one stitch). */
  readonly id: string;
  /** The text written for it. */
  readonly text: string;
  /** Loops of the charted stitch. */
  readonly consumed: number;
  readonly produced: number;
  /** The chart column of its cell. */
  readonly col: number;
}

/** How a stitch with a plain equivalent is written when it works no yarn over. */
interface PlainForm {
  readonly stitch: StitchDefinition;
  readonly copies: number;
}

export interface TokenContext {
  readonly library: ReadonlyMap<string, StitchDefinition>;
  readonly longhand: boolean;
  /** Yarn overs on the loops each stitch works (absent: none); null when no stitch may be
   *  replaced by its plain equivalent. */
  readonly depths: ReadonlyMap<number, number> | null;
}

/** Whether some stitch cell of the rows names a plain equivalent. */
export function usesPlainEquivalents(
  rows: readonly (readonly ChartCell[])[],
  library: ReadonlyMap<string, StitchDefinition>,
): boolean {
  const seen = new Set<string>();
  for (const row of rows) {
    for (const cell of row) {
      if (cell.type !== 'stitch' || seen.has(cell.stitchId)) continue;
      seen.add(cell.stitchId);
      if (resolveStitch(cell.stitchId, library)?.plainStitch !== undefined) return true;
    }
  }
  return false;
}

function plainForm(stitch: StitchDefinition, library: ReadonlyMap<string, StitchDefinition>): PlainForm {
  const plainId = stitch.plainStitch!;
  const plain = resolveStitch(plainId, library);
  if (plain === undefined) throw new Error(`${stitch.id}: its plain stitch ${plainId} is not in the library`);
  const copies = stitch.stitchesConsumed / plain.stitchesConsumed;
  if (!Number.isInteger(copies) || copies < 1 || copies * plain.stitchesProduced !== stitch.stitchesProduced) {
    throw new Error(`${stitch.id} is not a whole number of ${plainId}`);
  }
  return { stitch: plain, copies };
}

function tokenOf(
  charted: StitchDefinition,
  row: number,
  col: number,
  isRS: boolean,
  context: TokenContext,
  plainCache: Map<string, PlainForm>,
): RowToken {
  let worked = charted;
  let copies = 1;
  if (charted.plainStitch !== undefined && context.depths !== null) {
    if ((context.depths.get(yarnOverDepthKey(row, col)) ?? 0) === 0) {
      let form = plainCache.get(charted.id);
      if (form === undefined) {
        form = plainForm(charted, context.library);
        plainCache.set(charted.id, form);
      }
      worked = form.stitch;
      copies = form.copies;
    }
  }
  const twinId = isRS ? null : worked.wrongSideStitch;
  const twin = twinId === null ? undefined : resolveStitch(twinId, context.library);
  const shown = twin ?? worked;
  let text: string;
  if (context.longhand) text = isRS ? worked.rsInstruction : worked.wsInstruction;
  else if (!isRS && worked.wrongSideStitch === null) text = `${worked.abbreviation}-WS`;
  else text = shown.abbreviation;
  const base = { consumed: charted.stitchesConsumed, produced: charted.stitchesProduced, col };
  if (copies === 1) return { id: shown.id, text, ...base };
  return { id: `${shown.id}*${copies}`, text: context.longhand ? `${text} ${copies}` : `${text}${copies}`, ...base };
}

/** The tokens of one row in working order: right to left on a right-side row. */
export function rowTokens(
  cells: readonly ChartCell[],
  row: number,
  isRS: boolean,
  context: TokenContext,
  plainCache: Map<string, PlainForm> = new Map(),
): RowToken[] {
  const tokens: RowToken[] = [];
  const width = cells.length;
  for (let i = 0; i < width; i++) {
    const col = isRS ? width - 1 - i : i;
    const cell = cells[col]!;
    if (cell.type !== 'stitch') continue;
    const charted = resolveStitch(cell.stitchId, context.library);
    if (charted === undefined) {
      tokens.push({ id: cell.stitchId, text: cell.stitchId, consumed: 1, produced: 1, col });
    } else {
      tokens.push(tokenOf(charted, row, col, isRS, context, plainCache));
    }
  }
  return tokens;
}

export function rowHasTurn(cells: readonly ChartCell[]): boolean {
  return cells.some((cell) => cell.type === 'stitch' && isTurnStitch(cell.stitchId));
}
