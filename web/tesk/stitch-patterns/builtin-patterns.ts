// The built-in stitch patterns. Plain blocks come from the transcribed table; the families
// (ribs, checks, cable panels, brioche bases) are built by their rules here.
import { BUILTIN_PATTERN_TABLE } from './builtin-pattern-table.ts';
import type { PatternBlock, PatternCell, StitchPattern } from './pattern-types.ts';
import { PATTERN_STRINGS_EN, patternNameKey } from './strings-en.ts';

type Rows = PatternCell[][];

/** Reads the block notation: K, P, [id], · for a continuation, " / " between rows. */
export function parsePatternBlock(text: string): Rows {
  return text.split(' / ').map((rowText) => {
    const row: PatternCell[] = [];
    for (let i = 0; i < rowText.length; i++) {
      const ch = rowText[i]!;
      if (ch === ' ') continue;
      if (ch === 'K') row.push('knit');
      else if (ch === 'P') row.push('purl');
      else if (ch === '·') row.push(null);
      else if (ch === '[') {
        const end = rowText.indexOf(']', i);
        if (end < 0) throw new Error(`pattern block: unclosed "[" in "${rowText}"`);
        row.push(rowText.slice(i + 1, end));
        i = end;
      } else throw new Error(`pattern block: unexpected "${ch}" in "${rowText}"`);
    }
    return row;
  });
}

const rib = (k: number, p: number): Rows => [[...Array<string>(k).fill('knit'), ...Array<string>(p).fill('purl')]];

function check(n: number): Rows {
  return grid(2 * n, 2 * n, (r, c) => (r < n === c < n ? 'knit' : 'purl'));
}

function grid(height: number, width: number, cell: (r: number, c: number) => PatternCell): Rows {
  return Array.from({ length: height }, (_, r) => Array.from({ length: width }, (_, c) => cell(r, c)));
}

function panel(cableId: string, w: number, h: number): Rows {
  const first: PatternCell[] = ['purl', cableId, ...Array<null>(w - 1).fill(null), 'purl'];
  const body: PatternCell[] = ['purl', ...Array<string>(w).fill('knit'), 'purl'];
  return [first, ...Array.from({ length: h - 1 }, () => [...body])];
}

function base(w: number, h: number): Rows {
  const rows: Rows = [];
  for (let r = 0; r < 2 * h; r++) {
    const pair = r % 2 === 0 ? ['brk', 'sl1yo'] : ['sl1yo', 'brp'];
    rows.push(Array.from({ length: w }, (_, c) => pair[c % 2]!));
  }
  return rows;
}

const times = (n: number, text: string): Rows => Array.from({ length: n }, () => parsePatternBlock(text)).flat();

const ZIGZAG_A =
  '[brkyobrk] · · [sl1yo] [brk] [sl1yo] [brrsldec] [sl1yo] / [sl1yo] P [sl1yo] [brp] [sl1yo] [brp] [sl1yo] [brp]';
const ZIGZAG_B =
  '[brlsldec] [sl1yo] [brk] [sl1yo] [brkyobrk] · · [sl1yo] / [sl1yo] [brp] [sl1yo] [brp] [sl1yo] P [sl1yo] [brp]';

const FAMILY_BLOCKS: Readonly<Record<string, () => Rows>> = {
  'rib-1x1': () => rib(1, 1),
  'rib-2x2': () => rib(2, 2),
  'rib-3x3': () => rib(3, 3),
  'rib-3x1': () => rib(3, 1),
  box: () => check(2),
  basketweave: () => check(4),
  'diagonal-rib': () => grid(4, 4, (r, c) => ((c + r) % 4 < 2 ? 'knit' : 'purl')),
  'cable-1x1': () => panel('1/1 LC', 2, 2),
  'cable-2x2-left': () => panel('2/2 LC', 4, 4),
  'cable-2x2-right': () => panel('2/2 RC', 4, 4),
  'cable-3x3': () => panel('3/3 LC', 6, 6),
  'cable-4x4': () => panel('4/4 LC', 8, 8),
  'cable-3x3-right': () => panel('3/3 RC', 6, 6),
  'brioche-rib': () => base(2, 1),
  'interrupted-brioche': () => [...base(2, 2), ...parsePatternBlock('[brk] K / KK')],
  'syncopated-brioche': () => [...base(2, 4), ...times(4, '[brp] [sl1yo] / [sl1yo] [brk]')],
  'syncopated-brioche-rib-2x2': () => [
    ...times(4, '[brk2] · [sl2yo] · / [sl2yo] · [brp2] ·'),
    ...times(4, '[brp2] · [sl2yo] · / [sl2yo] · [brk2] ·'),
  ],
  'brioche-chevron': () => [
    ...base(14, 2),
    ...parsePatternBlock(
      '[brlsldec] [sl1yo] [brk] [sl1yo] [br4stinc] · · · · [sl1yo] [brk] [sl1yo] [brrsldec] [sl1yo] / ' +
        '[sl1yo] [brp] [sl1yo] [brp] [sl1yo] P [sl1yo] P [sl1yo] [brp] [sl1yo] [brp] [sl1yo] [brp]',
    ),
    ...base(14, 1),
  ],
  'brioche-zigzag': () => [
    ...base(8, 2),
    ...parsePatternBlock(ZIGZAG_A),
    ...base(8, 3),
    ...parsePatternBlock(ZIGZAG_A),
    ...base(8, 3),
    ...parsePatternBlock(ZIGZAG_B),
    ...base(8, 3),
    ...parsePatternBlock(ZIGZAG_B),
    ...base(8, 1),
  ],
};

function frozenBlock(rows: Rows): PatternBlock {
  for (const row of rows) Object.freeze(row);
  return Object.freeze(rows);
}

// A pattern's block is made on its first read: the start lists the patterns (ids, names,
// categories) but draws none of them.
function buildBuiltinPatterns(): readonly StitchPattern[] {
  return BUILTIN_PATTERN_TABLE.map(([id, category, height, width, text]) => {
    let block: PatternBlock | null = null;
    const makeBlock = (): PatternBlock => {
      const family = FAMILY_BLOCKS[id];
      const rows = text !== null ? parsePatternBlock(text) : family?.();
      if (rows === undefined) throw new Error(`built-in pattern "${id}" has no block`);
      if (rows.length !== height || rows.some((row) => row.length !== width)) {
        throw new Error(`built-in pattern "${id}" is not ${height} × ${width}`);
      }
      return frozenBlock(rows);
    };
    return Object.freeze({
      id,
      name: PATTERN_STRINGS_EN[patternNameKey(id)] ?? id,
      category,
      get block(): PatternBlock {
        return (block ??= makeBlock());
      },
    });
  });
}

/** The built-in patterns, in their listed order (frozen). */
export const BUILTIN_PATTERNS: readonly StitchPattern[] = Object.freeze(buildBuiltinPatterns());

export const BUILTIN_PATTERN_IDS: ReadonlySet<string> = new Set(BUILTIN_PATTERNS.map((pattern) => pattern.id));
