// The bounds plans of the JSON texts a page reads from a file: a document's manifest.json and
// document.json (each section bounded by its own size: the small ones by theirs, the chart and
// the pattern library as the largest; the sections no provider reads, and their number, together)
// and a plain chart file, each refusal worded for what was being read.
import { invalidEntryMessage } from './document-validation.ts';
import { refusal, type FileRefusal } from './refusals.ts';
import type { JsonBounds, JsonBoundsBreach, JsonBoundsPlan, SectionBounds } from './json-bounds.ts';
import {
  DOCUMENT_MAX_SECTIONS,
  DOCUMENT_MAX_WEIGHT,
  JSON_MAX_DEPTH,
  JSON_MAX_TEXT_BYTES,
  LARGE_SECTION_MAX_WEIGHT,
  MANIFEST_MAX_WEIGHT,
  SECTION_MAX_WEIGHT,
  UNREAD_SECTIONS_MAX_WEIGHT,
} from './limits.ts';

const bounds = (weight: number): JsonBounds =>
  Object.freeze({ depth: JSON_MAX_DEPTH, weight, textBytes: JSON_MAX_TEXT_BYTES });

// The sections known to stay small (the configuration, the simulation and the layout) and the
// two that may be large (the chart and the pattern library): their names as their stores write
// them, held to those stores by a test, since the workers sit below the stores.
export const SMALL_SECTIONS: ReadonlySet<string> = new Set([
  'SYSTEM_CONFIG@1',
  'TESK_SIM_STATE@1',
  '@pv/store-layout-manager',
]);
export const LARGE_SECTIONS: ReadonlySet<string> = new Set(['TESK_CHART_STATE@1', 'TESK_PATTERN_LIBRARY@1']);
const LARGE_SECTION = bounds(LARGE_SECTION_MAX_WEIGHT);
const SECTION = bounds(SECTION_MAX_WEIGHT);

const MIB = 1024 * 1024;

const KIND_VALUES = (breach: JsonBoundsBreach): Record<string, string | number> =>
  breach.kind === 'depth' || breach.kind === 'sections'
    ? { limit: breach.limit.toLocaleString('en-US') }
    : { mib: breach.limit / MIB };

// The refusal of an entry's text, or of one of its sections (only the depth, weight and text
// bounds hold a section alone).
function entryRefusal(entry: string) {
  return (breach: JsonBoundsBreach): FileRefusal =>
    breach.section === null
      ? refusal(`entry_${breach.kind}`, { entry, ...KIND_VALUES(breach) })
      : refusal(`section_${breach.kind as 'depth' | 'weight' | 'text'}`, {
          section: breach.section,
          ...KIND_VALUES(breach),
        });
}

/** The plan of a document.json whose reader takes the sections named in `read` (null: the
 *  application's own sections, for a reader that wants them all). A section outside them is
 *  handed to nobody, so it is bounded with the other unread ones. */
export function documentJsonBounds(read: ReadonlySet<string> | null): JsonBoundsPlan {
  const section = (name: string): SectionBounds => {
    const size = LARGE_SECTIONS.has(name) ? LARGE_SECTION : SECTION;
    const unread = read === null ? !LARGE_SECTIONS.has(name) && !SMALL_SECTIONS.has(name) : !read.has(name);
    return { ...size, unread };
  };
  return Object.freeze({
    whole: bounds(DOCUMENT_MAX_WEIGHT),
    sections: section,
    oddlyNamed: SECTION,
    unreadWeight: UNREAD_SECTIONS_MAX_WEIGHT,
    maxSections: DOCUMENT_MAX_SECTIONS,
    message: entryRefusal('document.json'),
    // A section is a record; a member that is not one would be refused by the page only after
    // it has parsed the whole text.
    notAnObject: invalidEntryMessage,
  });
}

export const MANIFEST_JSON_BOUNDS: JsonBoundsPlan = Object.freeze({
  whole: bounds(MANIFEST_MAX_WEIGHT),
  message: entryRefusal('manifest.json'),
});

export const CHART_FILE_BOUNDS: JsonBoundsPlan = Object.freeze({
  whole: LARGE_SECTION,
  message: (breach: JsonBoundsBreach) =>
    refusal(`chart_${breach.kind as 'depth' | 'weight' | 'text'}`, KIND_VALUES(breach)),
});
