// The bounds plans of the JSON texts a page reads from a file: a document's manifest.json and
// document.json (each section bounded by its own size: the small ones by theirs, any other as
// the chart and the pattern library) and a plain chart file, each refusal worded for what was being read.
import type { JsonBounds, JsonBoundsBreach, JsonBoundsPlan } from './json-bounds.ts';
import {
  DOCUMENT_MAX_VALUES,
  JSON_MAX_DEPTH,
  JSON_MAX_TEXT_BYTES,
  LARGE_SECTION_MAX_VALUES,
  MANIFEST_MAX_VALUES,
  SECTION_MAX_VALUES,
} from './limits.ts';

const bounds = (values: number): JsonBounds =>
  Object.freeze({ depth: JSON_MAX_DEPTH, values, textBytes: JSON_MAX_TEXT_BYTES });

// The sections known to stay small (the configuration, the simulation and the layout: their
// names as their stores write them, held to those stores by a test, since the workers sit below
// the stores); any other (the chart, the pattern library, a section of a plug-in this version
// does not know) may be as large as the largest.
export const SMALL_SECTIONS: ReadonlySet<string> = new Set([
  'SYSTEM_CONFIG@1',
  'TESK_SIM_STATE@1',
  '@pv/store-layout-manager',
]);
const LARGE_SECTION = bounds(LARGE_SECTION_MAX_VALUES);
const SECTION = bounds(SECTION_MAX_VALUES);

function what({ kind, limit }: JsonBoundsBreach): string {
  const n = limit.toLocaleString('en-US');
  if (kind === 'depth') return `nests deeper than ${n} levels`;
  if (kind === 'values') return `holds more than ${n} values`;
  return `holds a text of more than ${limit / (1024 * 1024)} MiB`;
}

function entryMessage(entry: string) {
  return (breach: JsonBoundsBreach): string => {
    const subject =
      breach.section === null ? `The archive entry "${entry}"` : `The document's section "${breach.section}"`;
    return `${subject} ${what(breach)}, more than any document holds; the file was not opened.`;
  };
}

export const DOCUMENT_JSON_BOUNDS: JsonBoundsPlan = Object.freeze({
  whole: bounds(DOCUMENT_MAX_VALUES),
  sections: (name: string) => (SMALL_SECTIONS.has(name) ? SECTION : LARGE_SECTION),
  oddlyNamed: SECTION,
  message: entryMessage('document.json'),
});

export const MANIFEST_JSON_BOUNDS: JsonBoundsPlan = Object.freeze({
  whole: bounds(MANIFEST_MAX_VALUES),
  message: entryMessage('manifest.json'),
});

export const CHART_FILE_BOUNDS: JsonBoundsPlan = Object.freeze({
  whole: LARGE_SECTION,
  message: (breach: JsonBoundsBreach) =>
    `The chart file ${what(breach)}, more than any chart holds; it was not opened.`,
});
