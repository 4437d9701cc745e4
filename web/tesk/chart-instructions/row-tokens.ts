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

/** A token before its column is known: the same for every cell of one stitch on one side. */
type TokenForm = Omit<RowToken, 'col'>;

/**
 * Stitch lookups of one run over a chart, each stitch resolved once: a chart of a million
 * cells names a handful of stitches, and a cable id is parsed on every library miss.
 */
export class StitchLookup {
  private readonly resolved = new Map<string, StitchDefinition | null>();
  /** Per stitch id, its token on a right-side row and on a wrong-side one. */
  private readonly forms = new Map<string, [TokenForm | undefined, TokenForm | undefined]>();
  readonly plainForms = new Map<string, PlainForm>();

  constructor(readonly library: ReadonlyMap<string, StitchDefinition>) {}

  resolve(id: string): StitchDefinition | undefined {
    let found = this.resolved.get(id);
    if (found === undefined) {
      found = resolveStitch(id, this.library) ?? null;
      this.resolved.set(id, found);
    }
    return found ?? undefined;
  }

  /** The token of a stitch that is written as charted, for one side. */
  form(id: string, isRS: boolean, make: () => TokenForm): TokenForm {
    let pair = this.forms.get(id);
    if (pair === undefined) {
      pair = [undefined, undefined];
      this.forms.set(id, pair);
    }
    const side = isRS ? 0 : 1;
    return (pair[side] ??= make());
  }
}

/** What one pass over a row tells before its tokens are read: whether it turns, and whether
 *  some stitch of it names a plain equivalent. */
export function rowFacts(cells: readonly ChartCell[], lookup: StitchLookup): { turns: boolean; plain: boolean } {
  let turns = false;
  let plain = false;
  let last = '';
  for (const cell of cells) {
    if (cell.type !== 'stitch' || cell.stitchId === last) continue;
    last = cell.stitchId;
    if (isTurnStitch(last)) turns = true;
    if (lookup.resolve(last)?.plainStitch !== undefined) plain = true;
  }
  return { turns, plain };
}

function plainForm(stitch: StitchDefinition, lookup: StitchLookup): PlainForm {
  const plainId = stitch.plainStitch!;
  const plain = lookup.resolve(plainId);
  if (plain === undefined) throw new Error(`${stitch.id}: its plain stitch ${plainId} is not in the library`);
  const copies = stitch.stitchesConsumed / plain.stitchesConsumed;
  if (!Number.isInteger(copies) || copies < 1 || copies * plain.stitchesProduced !== stitch.stitchesProduced) {
    throw new Error(`${stitch.id} is not a whole number of ${plainId}`);
  }
  return { stitch: plain, copies };
}

function tokenForm(
  charted: StitchDefinition,
  worked: StitchDefinition,
  copies: number,
  isRS: boolean,
  context: TokenContext,
  lookup: StitchLookup,
): TokenForm {
  const twinId = isRS ? null : worked.wrongSideStitch;
  const twin = twinId === null ? undefined : lookup.resolve(twinId);
  const shown = twin ?? worked;
  let text: string;
  if (context.longhand) text = isRS ? worked.rsInstruction : worked.wsInstruction;
  else if (!isRS && worked.wrongSideStitch === null) text = `${worked.abbreviation}-WS`;
  else text = shown.abbreviation;
  const consumed = charted.stitchesConsumed;
  const produced = charted.stitchesProduced;
  if (copies === 1) return { id: shown.id, text, consumed, produced };
  const id = `${shown.id}*${copies}`;
  return { id, text: context.longhand ? `${text} ${copies}` : `${text}${copies}`, consumed, produced };
}

function tokenOf(
  charted: StitchDefinition,
  row: number,
  col: number,
  isRS: boolean,
  context: TokenContext,
  lookup: StitchLookup,
): RowToken {
  let form: TokenForm;
  if (
    charted.plainStitch !== undefined &&
    context.depths !== null &&
    (context.depths.get(yarnOverDepthKey(row, col)) ?? 0) === 0
  ) {
    let plain = lookup.plainForms.get(charted.id);
    if (plain === undefined) {
      plain = plainForm(charted, lookup);
      lookup.plainForms.set(charted.id, plain);
    }
    const worked = plain;
    form = lookup.form(`${charted.id}\u0000plain`, isRS, () =>
      tokenForm(charted, worked.stitch, worked.copies, isRS, context, lookup),
    );
  } else {
    form = lookup.form(charted.id, isRS, () => tokenForm(charted, charted, 1, isRS, context, lookup));
  }
  return { id: form.id, text: form.text, consumed: form.consumed, produced: form.produced, col };
}

/** The tokens of one row in working order: right to left on a right-side row. */
export function rowTokens(
  cells: readonly ChartCell[],
  row: number,
  isRS: boolean,
  context: TokenContext,
  lookup: StitchLookup = new StitchLookup(context.library),
): RowToken[] {
  const tokens: RowToken[] = [];
  const width = cells.length;
  for (let i = 0; i < width; i++) {
    const col = isRS ? width - 1 - i : i;
    const cell = cells[col]!;
    if (cell.type !== 'stitch') continue;
    const charted = lookup.resolve(cell.stitchId);
    if (charted === undefined) {
      tokens.push({ id: cell.stitchId, text: cell.stitchId, consumed: 1, produced: 1, col });
    } else {
      tokens.push(tokenOf(charted, row, col, isRS, context, lookup));
    }
  }
  return tokens;
}
