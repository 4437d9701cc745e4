// The words the importer understands: stitch aliases, filler words, and the phrase rules that
// turn multi-word stitch names into one token before a row is split.
import { createStitchLibrary, type StitchDefinition } from '../chart-model/api.ts';
import { isDigit, readNumber, type SharedRuns, type StitchRun } from './parsed-row.ts';

function isDigits(text: string): boolean {
  for (const ch of text) if (!isDigit(ch)) return false;
  return true;
}

/** The built-in stitches and predefined cables; the importer never reads custom stitches. */
export type BuiltinLibrary = ReadonlyMap<string, StitchDefinition>;

/** Built once when the module loads and never changed. */
export const BUILTIN_LIBRARY: BuiltinLibrary = createStitchLibrary();

const SELF_NAMED = [
  'kfb',
  'pfb',
  'kbf',
  'pbf',
  'kfbf',
  'pfbf',
  'kpk',
  'pkp',
  'm1l',
  'm1r',
  'm1lp',
  'm1rp',
  'k2tog',
  'p2tog',
  'ssp',
  'k3tog',
  'p3tog',
  'sssk',
  'sssp',
  'dsd',
  'msd3',
  'msd5',
  'msd7',
  'sl1yo',
  'ktbl',
  'ptbl',
  'bo',
  'co',
  'cddp',
  'k4tog',
  'p4tog',
];

const BRIOCHE_SELF_NAMED = [
  'brk',
  'brp',
  'brk2tog',
  'brp2tog',
  'brssk',
  'brssp',
  'brkyobrk',
  'brk3tog',
  'brp3tog',
  'brsssk',
  'brsssp',
  'brlsldec',
  'brrsldec',
  'brcdd',
  'brcddp',
  'br4stdec',
  'br4stinc',
  'sl2yo',
  'brk2',
  'brp2',
];

/** Target id to its keys, in table order. */
const NAMED_ENTRIES: readonly (readonly [string, readonly string[]])[] = [
  ['knit', ['k', 'knit']],
  ['purl', ['p', 'purl']],
  ['turnl', ['turn']],
  ['cti2', ['cti2']],
  ['cti4', ['cti4']],
  ['cti6', ['cti6']],
  ['k1yok1', ['kyok', 'k1yok1']],
  ['ctrdblinc', ['cdi', 'ctrdblinc']],
  ['yo', ['yo', 'yfwd', 'yon', 'yrn']],
  ...SELF_NAMED.map((id) => [id, [id]] as const),
  ['ssk', ['ssk', 'skp', 'sl1-k1-psso']],
  ['sk2p', ['sk2p', 'sl1-k2tog-psso', 'sl1k2togpsso']],
  ['cdd', ['cdd', 's2kp', 's2kp2', 'sl2-k1-p2sso', 'sl2kp']],
  ...BRIOCHE_SELF_NAMED.map((id) => [id, [id]] as const),
  ['brlsldec', ['bsk2p']],
  ['br4stinc', ['brkyobrkyobrk']],
  ['sl1b', ['sl1', 'sl1p', 'sl', 'slwyib', 'sl1wyib']],
  ['sl1f', ['slwyif', 'sl1wyif']],
  ['sl1kb', ['sl1k', 'sl1kwyib']],
  ['sl1kf', ['sl1kwyif']],
];

const CABLE_SUFFIXES: readonly (readonly [string, string])[] = [
  ['lc', 'LC'],
  ['lt', 'LC'],
  ['rc', 'RC'],
  ['rt', 'RC'],
  ['lpc', 'LPC'],
  ['lpt', 'LPC'],
  ['rpc', 'RPC'],
  ['rpt', 'RPC'],
];

function cableEntries(): [string, string][] {
  const entries: [string, string][] = [];
  for (let a = 1; a <= 4; a++) {
    for (let b = 1; b <= 4; b++) {
      for (const [suffix, hand] of CABLE_SUFFIXES) {
        const id = `${a}/${b} ${hand}`;
        entries.push([`${a}/${b}${suffix}`, id], [`${a}/${b} ${suffix}`, id]);
      }
    }
  }
  return entries;
}

/** Lower-case token text to built-in stitch id, in table order. */
export const STITCH_ALIASES: readonly (readonly [string, string])[] = Object.freeze([
  ...NAMED_ENTRIES.flatMap(([id, keys]) => keys.map((key) => [key, id] as const)),
  ...cableEntries(),
]);

export const FILLER_WORDS: ReadonlySet<string> = new Set([
  'repeat',
  'rep',
  'from',
  'sts',
  'st',
  'stitches',
  'stitch',
  'times',
  'end',
  'then',
  'to',
  'last',
  'remaining',
  'around',
  'across',
  'all',
  'pm',
  'sm',
  'slide',
]);

/** Alias lookups over the keys whose target the library holds: longest keys first, equal
 *  lengths in table order, grouped by first character. */
export class AliasIndex {
  private readonly exact = new Map<string, string>();
  private readonly byFirst = new Map<string, (readonly [string, string])[]>();
  /** Keys that begin another key followed only by digits ("brk" of "brk2"). */
  private readonly digitExtended = new Set<string>();

  constructor(library: BuiltinLibrary) {
    const usable = STITCH_ALIASES.filter(([, id]) => library.has(id));
    const ordered = usable
      .map((entry, order) => ({ entry, order }))
      .sort((a, b) => b.entry[0].length - a.entry[0].length || a.order - b.order)
      .map(({ entry }) => entry);
    for (const entry of ordered) {
      if (!this.exact.has(entry[0])) this.exact.set(entry[0], entry[1]);
      const first = entry[0][0]!;
      let list = this.byFirst.get(first);
      if (list === undefined) this.byFirst.set(first, (list = []));
      list.push(entry);
    }
    for (const [key] of ordered) {
      let head = key.length;
      while (head > 0 && isDigit(key[head - 1])) head--;
      for (let end = head; end < key.length; end++) this.digitExtended.add(key.slice(0, end));
    }
  }

  isKey(token: string): boolean {
    return this.exact.has(token);
  }

  /** The run a token names as an alias key followed by nothing or by a count: the first key,
   *  longest first, that begins the token and leaves digits or nothing; null when none does. */
  runOf(token: string, runs: SharedRuns): StitchRun | null {
    for (const [key, stitchId] of this.prefixesOf(token)) {
      const rest = token.slice(key.length);
      if (rest.length === 0) return runs.get(stitchId, 1);
      if (isDigits(rest)) {
        const count = readNumber(rest);
        if (count !== null) return runs.get(stitchId, count);
      }
    }
    return null;
  }

  /** `runOf` for a token that is a key, or a key and a count where no longer key begins with
   *  that key and digits, found without trying every key; null for any other token. */
  plainRunOf(token: string, runs: SharedRuns): StitchRun | null {
    const exact = this.exact.get(token);
    if (exact !== undefined) return runs.get(exact, 1);
    let head = token.length;
    while (head > 0 && isDigit(token[head - 1])) head--;
    if (head === token.length || head === 0) return null;
    const key = token.slice(0, head);
    const stitchId = this.exact.get(key);
    if (stitchId === undefined || this.digitExtended.has(key)) return null;
    const count = readNumber(token.slice(head));
    return count === null ? null : runs.get(stitchId, count);
  }

  /** Keys that begin the token, longest first. */
  prefixesOf(token: string): readonly (readonly [string, string])[] {
    const list = this.byFirst.get(token[0] ?? '') ?? [];
    return list.filter(([key]) => token.startsWith(key));
  }
}

/** Multi-word stitch names to one token, applied in order to a whole row body (its blanks
 *  already single), every occurrence, ignoring case. With single blanks each pattern tries a
 *  bounded number of ways at each place it starts, so a line takes time linear in its length. */
export const PHRASE_RULES: readonly (readonly [RegExp, string])[] = [
  [/\b(?:yf[\s-]*)?sl[\s-]*1[\s-]*yo\s*(?:plus\b|\+)/gi, 'sl1yo'],
  [/\b(?:yf[\s-]*)?sl[\s-]*1[\s-]*yof?\b/gi, 'sl1yo'],
  [/\b(?:yf[\s-]*)?sl[\s-]*2[\s-]*yof?\b/gi, 'sl2yo'],
  [/\bbr\s*([lr])\s*sl\s*-?\s*dec\b/gi, 'br$1sldec'],
  [/\bbr\s*4\s*st\s*-?\s*inc\b/gi, 'br4stinc'],
  [/\bbr\s*4\s*st\s*-?\s*dec\b/gi, 'br4stdec'],
  [/\bsl\s*1\s*,?\s*k2\s*tog(?:ether)?\s*,?\s*psso\b/gi, 'sk2p'],
  [/\bsl\s*1\s*,?\s*k1\s*,?\s*psso\b/gi, 'skp'],
  [/\bsl\s*2\s*(?:tog(?:ether)?)?\s*(?:kwise|knitwise)?\s*,?\s*k1\s*,?\s*p2sso\b/gi, 'cdd'],
  [/\b([kp])\s*([234])\s*tog(?:ether)?\b/gi, '$1$2tog'],
  [/\b([kp])\s*1?\s*tbl\b/gi, '$1tbl'],
  [/\bsl\s*1\s*(?:p(?:wise)?|purlwise)?\s*(wyib|wyif)\b/gi, 'sl1$1'],
  [/\bsl\s*1\s*(?:k(?:wise)?|knitwise)\s*(wyib|wyif)\b/gi, 'sl1k$1'],
  [/\bsl\s+1\b/gi, 'sl1'],
  [/\bbind\s+off\b/gi, 'bo'],
  [/\b(?:knit|k)\s+to\s+end\b/gi, 'k-to-end'],
  [/\b(?:purl|p)\s+to\s+end\b/gi, 'p-to-end'],
  [/\b(?:knit|k)\s+to\s+last\s+\d+(?:\s*(?:sts?|stitches?))?\b/gi, 'k-to-end'],
  [/\b(?:purl|p)\s+to\s+last\s+\d+(?:\s*(?:sts?|stitches?))?\b/gi, 'p-to-end'],
  [/\brep\b/gi, 'repeat'],
  [/\btwice\b/gi, '2 times'],
  [/\bthrice\b/gi, '3 times'],
];

/** Lower-case pieces every match of the phrase rule at the same place holds: where one is
 *  missing from the body the rule changes nothing, and its pattern need not run. */
const PHRASE_RULE_PIECES: readonly (readonly string[])[] = [
  ['sl', 'yo'],
  ['sl', 'yo'],
  ['sl', 'yo'],
  ['br', 'sl', 'dec'],
  ['br', 'inc'],
  ['br', 'dec'],
  ['sl', 'tog', 'psso'],
  ['sl', 'psso'],
  ['sl', 'p2sso'],
  ['tog'],
  ['tbl'],
  ['sl', 'wyi'],
  ['sl', 'wyi'],
  ['sl'],
  ['bind'],
  ['end'],
  ['end'],
  ['last'],
  ['last'],
  ['rep'],
  ['twice'],
  ['thrice'],
];

export function applyPhraseRules(body: string): string {
  let text = body;
  let lower = body.toLowerCase();
  // Whether the body holds a piece, looked up once per piece until a rule changes the text.
  let present = new Map<string, boolean>();
  const holds = (piece: string): boolean => {
    let found = present.get(piece);
    if (found === undefined) present.set(piece, (found = lower.includes(piece)));
    return found;
  };
  PHRASE_RULES.forEach(([pattern, replacement], i) => {
    if (!PHRASE_RULE_PIECES[i]!.every(holds)) return;
    const next = text.replace(pattern, replacement);
    if (next === text) return;
    text = next;
    lower = next.toLowerCase();
    present = new Map();
  });
  return text;
}

export interface Vocabulary {
  readonly library: BuiltinLibrary;
  readonly aliases: AliasIndex;
}

/** The importer's vocabulary over the built-in stitches; read only. */
export const BUILTIN_VOCABULARY: Vocabulary = Object.freeze({
  library: BUILTIN_LIBRARY,
  aliases: new AliasIndex(BUILTIN_LIBRARY),
});
