// The bounds plans of the JSON texts a page reads from a file: a document's manifest.json and
// document.json (each section bounded by its own size: the small ones by theirs, the chart and
// the pattern library as the largest and by their shapes; the sections no provider reads, and
// their number, together; the white space between values) and a plain chart file (by the
// chart's shape), each refusal worded for what was being read.
import { invalidEntryMessage } from './document-validation.ts';
import { CHART_FILE_SHAPE, CHART_SECTION_SHAPE, LIBRARY_SECTION_SHAPE } from './document-shapes.ts';
import type { SectionShape } from './json-shape.ts';
import { refusal, type FileRefusal, type RefusalCode } from './refusals.ts';
import type { JsonBounds, JsonBoundsBreach, JsonBoundsPlan, SectionBounds } from './json-bounds.ts';
import {
  DOCUMENT_MAX_SECTIONS,
  DOCUMENT_MAX_WEIGHT,
  JSON_MAX_DEPTH,
  JSON_MAX_TEXT_BYTES,
  LARGE_SECTION_MAX_WEIGHT,
  DOCUMENT_MAX_SPACE_BYTES,
  MANIFEST_MAX_SPACE_BYTES,
  MANIFEST_MAX_WEIGHT,
  SECTION_MAX_WEIGHT,
  UNREAD_SECTIONS_MAX_WEIGHT,
} from './limits.ts';

const bounds = (weight: number, more: Partial<JsonBounds> = {}): JsonBounds =>
  Object.freeze({ depth: JSON_MAX_DEPTH, weight, textBytes: JSON_MAX_TEXT_BYTES, ...more });

// The sections known to stay small (the configuration, the simulation and the layout) and the
// two that may be large (the chart and the pattern library): their names as their stores write
// them, held to those stores by a test, since the workers sit below the stores.
export const SMALL_SECTIONS: ReadonlySet<string> = new Set([
  'SYSTEM_CONFIG@1',
  'TESK_SIM_STATE@1',
  '@pv/store-layout-manager',
]);
// The large ones are bounded by their shapes as well as by weight.
const LARGE_SECTION_SHAPES: ReadonlyMap<string, SectionShape> = new Map([
  ['TESK_CHART_STATE@1', CHART_SECTION_SHAPE],
  ['TESK_PATTERN_LIBRARY@1', LIBRARY_SECTION_SHAPE],
]);
export const LARGE_SECTIONS: ReadonlySet<string> = new Set(LARGE_SECTION_SHAPES.keys());
const SECTION = bounds(SECTION_MAX_WEIGHT);
const largeSection = (shape: SectionShape) => bounds(LARGE_SECTION_MAX_WEIGHT, { shape });
const LARGE_SECTION_BOUNDS: ReadonlyMap<string, JsonBounds> = new Map(
  [...LARGE_SECTION_SHAPES].map(([name, shape]) => [name, largeSection(shape)]),
);

const MIB = 1024 * 1024;

const KIND_VALUES = (breach: JsonBoundsBreach): Record<string, string | number> =>
  breach.kind === 'depth' || breach.kind === 'sections' || breach.kind === 'items'
    ? { limit: breach.limit.toLocaleString('en-US') }
    : breach.kind === 'shape'
      ? {}
      : { mib: breach.limit / MIB };

/** The refusal of a shape's breach, which names what was too large, or null for another bound. */
const shapeRefusal = (breach: JsonBoundsBreach): FileRefusal | null =>
  breach.label === undefined ? null : refusal(breach.label as RefusalCode, KIND_VALUES(breach));

// The refusal of an entry's text, or of one of its sections (only the depth, weight and text
// bounds hold a section alone).
function entryRefusal(entry: string) {
  return (breach: JsonBoundsBreach): FileRefusal =>
    shapeRefusal(breach) ??
    (breach.section === null
      ? refusal(`entry_${breach.kind as 'depth' | 'weight' | 'text' | 'unread' | 'sections' | 'space'}`, {
          entry,
          ...KIND_VALUES(breach),
        })
      : refusal(`section_${breach.kind as 'depth' | 'weight' | 'text'}`, {
          section: breach.section,
          ...KIND_VALUES(breach),
        }));
}

/** The plan of a document.json whose reader takes the sections named in `read` (null: the
 *  application's own sections, for a reader that wants them all). A section outside them is
 *  handed to nobody, so it is bounded with the other unread ones. */
export function documentJsonBounds(read: ReadonlySet<string> | null): JsonBoundsPlan {
  const section = (name: string): SectionBounds => {
    const size = LARGE_SECTION_BOUNDS.get(name) ?? SECTION;
    const unread = read === null ? !LARGE_SECTIONS.has(name) && !SMALL_SECTIONS.has(name) : !read.has(name);
    return { ...size, unread };
  };
  return Object.freeze({
    whole: bounds(DOCUMENT_MAX_WEIGHT, { spaceBytes: DOCUMENT_MAX_SPACE_BYTES }),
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
  whole: bounds(MANIFEST_MAX_WEIGHT, { spaceBytes: MANIFEST_MAX_SPACE_BYTES }),
  message: entryRefusal('manifest.json'),
});

export const CHART_FILE_BOUNDS: JsonBoundsPlan = Object.freeze({
  whole: largeSection(CHART_FILE_SHAPE),
  message: (breach: JsonBoundsBreach) =>
    shapeRefusal(breach) ?? refusal(`chart_${breach.kind as 'depth' | 'weight' | 'text'}`, KIND_VALUES(breach)),
});
