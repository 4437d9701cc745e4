// Documents shaped past what a chart or a pattern library holds, as .tesk archives: chart rows
// and library patterns of millions of empty arrays or objects, zeros or short texts, and a
// document.json of white space. Shared by the hardening bench of such documents and the
// desktop open bench, which opens each through the document lifecycle.
import { rawSections, rawTesk } from './page-files.ts';
import type { OpenKind } from './page-measure.ts';

const CHART = 'TESK_CHART_STATE@1';
const LIBRARY = 'TESK_PATTERN_LIBRARY@1';

const list = (n: number, value: (i: number) => string) => {
  const parts: string[] = [];
  for (let i = 0; i < n; i++) parts.push(value(i));
  return `[${parts.join(',')}]`;
};
const record = (name: string, data: string) => `{"pluginName":"${name}","version":"1.0.0","data":${data}}`;
const chartOf = (rows: string) =>
  `{"version":5,"castOnWidth":1,"gauge":{"stitchesPerUnit":5,"rowsPerUnit":7,"unit":"inch"},"rows":${rows},"yarns":[{"id":"id_1","name":"A","color":"#102030"}],"repeatGroups":[],"knittingMode":"flat-rs-start"}`;
const libraryOf = (patterns: string) => `{"version":1,"patterns":${patterns}}`;
const LETTERS = 'abcdefghijklmnopqrstuvwxyz';
const letters = (i: number) => `"${LETTERS[i % 26]}${i % 2 ? LETTERS[(i >> 1) % 26] : ''}"`;

/** A document of these chart rows and library patterns, as sections written whole. */
function shaped(rows: string | null, patterns: string | null): Uint8Array {
  const sections: Array<[string, string]> = [];
  if (rows !== null) sections.push([CHART, record(CHART, chartOf(rows))]);
  if (patterns !== null) sections.push([LIBRARY, record(LIBRARY, libraryOf(patterns))]);
  return rawTesk(
    sections.map(([name]) => name),
    rawSections(sections),
  );
}

export interface ShapedDocument {
  readonly name: string;
  /** Opened as the document, or read for its patterns as the pattern dialog's recovery does. */
  readonly kind: OpenKind;
  readonly bytes: () => Uint8Array;
}

/** The documents at `scale` (1 for the full sizes, smaller for a quicker look). */
export function shapedDocuments(scale: number): ShapedDocument[] {
  const count = (millions: number) => Math.max(1000, Math.round(millions * 1_000_000 * scale));
  const empty = (value: string, millions: number) => list(count(millions), () => value);
  const arrays = empty('[]', 12);
  return [
    { name: 'rows and patterns of 12 M [] each', kind: 'open', bytes: () => shaped(arrays, arrays) },
    {
      name: 'a row and patterns of 12 M {} each',
      kind: 'open',
      bytes: () => shaped(`[${empty('{}', 12)}]`, empty('{}', 12)),
    },
    { name: 'rows of 12 M [] alone', kind: 'open', bytes: () => shaped(arrays, null) },
    {
      name: 'a row and patterns of 23 M zeros each',
      kind: 'open',
      bytes: () => shaped(`[${empty('0', 23)}]`, empty('0', 23)),
    },
    {
      name: 'a row and patterns of 14 M short texts each',
      kind: 'open',
      bytes: () => shaped(`[${list(count(14), letters)}]`, list(count(14), letters)),
    },
    {
      name: 'a document.json of 175 MB of spaces',
      kind: 'open',
      bytes: () => rawTesk([], `{${' '.repeat(Math.round(175_000_000 * scale))}}`),
    },
    { name: 'recovery: rows and patterns of 12 M [] each', kind: 'recover', bytes: () => shaped(arrays, arrays) },
  ];
}
