// Stitch lookups over one library (a chart's map of id to definition). The library is looked
// up in this order: the map (built-ins, built-in cables, the chart's custom stitches), then
// any cable id parsed on the fly. Two forms of lookup exist:
//   lookupStitch   raises for a cable-shaped id with impossible counts ("9/1 RC"); for direct
//                  calls where such an id is a caller's mistake.
//   resolveStitch  never raises; for readers that walk a chart (files are not checked, so a
//                  chart may hold any text as a stitch id). Such an id reads as unknown.
import { BUILTIN_CABLES, parseCableId, cableStitchDefinition, tryParseCableId } from './cables.ts';
import { BUILTIN_STITCHES, BUILTIN_STITCH_IDS } from './builtin-stitches.ts';
import { NO_STITCH, type StitchDefinition, type StitchLibrary, type Translate } from './stitch-types.ts';

/** The 74 built-ins in table order, then each built-in cable not yet present (94 entries). */
export function createStitchLibrary(): StitchLibrary {
  const library: StitchLibrary = new Map();
  for (const stitch of BUILTIN_STITCHES) library.set(stitch.id, stitch);
  for (const cable of BUILTIN_CABLES) if (!library.has(cable.id)) library.set(cable.id, cable);
  return library;
}

/** The map entry, else a cable built from the id, else undefined. Raises the cable
 *  validation error for cable-shaped text with bad counts. */
export function lookupStitch(id: string, library: ReadonlyMap<string, StitchDefinition>): StitchDefinition | undefined {
  const entry = library.get(id);
  if (entry !== undefined) return entry;
  const span = parseCableId(id);
  return span === null ? undefined : cableStitchDefinition(span);
}

/** `lookupStitch` that never raises: an impossible cable id is an unknown stitch. */
export function resolveStitch(
  id: string,
  library: ReadonlyMap<string, StitchDefinition>,
): StitchDefinition | undefined {
  const entry = library.get(id);
  if (entry !== undefined) return entry;
  const span = tryParseCableId(id);
  return span === null ? undefined : cableStitchDefinition(span);
}

/** Cells a stitch covers as a chart reader sees it: an unknown stitch covers one cell. */
export function resolvedStitchWidth(id: string, library: ReadonlyMap<string, StitchDefinition>): number {
  return resolveStitch(id, library)?.width ?? 1;
}

/** True when the id parses as a cable; raises for cable-shaped text with bad counts. */
export function isCableId(id: string): boolean {
  return parseCableId(id) !== null;
}

export function isTurnStitch(id: string): boolean {
  return id === 'turnl' || id === 'turnr';
}

export function isMarkerStitch(definition: StitchDefinition): boolean {
  return definition.marker === true;
}

/** The user-facing name: built-ins and cables through their translation keys, custom
 *  stitches by their own name. */
export function stitchDisplayName(definition: StitchDefinition, translate: Translate): string {
  if (BUILTIN_STITCH_IDS.has(definition.id)) return translate(`tesk_stitch.name.${definition.id}`);
  const span = tryParseCableId(definition.id);
  if (span === null) return definition.name;
  const kind = span.content !== undefined ? 'mixed' : span.rightContent === 'purl' ? 'travel' : 'plain';
  const hand = span.hand === 'LC' ? 'lc' : 'rc';
  return translate(`tesk_stitch.cable.${kind}.${hand}`, { id: definition.id, count: span.left + span.right });
}

/**
 * Puts a chart's custom stitches into its library (which must hold only built-ins). A record
 * whose id is a built-in id is skipped; the caller keeps the list itself unchanged. Answers
 * the skipped ids.
 */
export function addCustomStitches(
  library: StitchLibrary,
  builtinIds: ReadonlySet<string>,
  records: readonly StitchDefinition[],
): string[] {
  const skipped: string[] = [];
  for (const record of records) {
    if (builtinIds.has(record.id)) skipped.push(record.id);
    else if (record.id !== NO_STITCH) library.set(record.id, record);
  }
  return skipped;
}

/** Removes every entry that is not a built-in. */
export function removeCustomStitches(library: StitchLibrary, builtinIds: ReadonlySet<string>): void {
  for (const id of [...library.keys()]) if (!builtinIds.has(id)) library.delete(id);
}

export function customStitchCollisionWarning(ids: readonly string[]): string {
  return `tesk chart: ${ids.length} custom stitch(es) collide with builtin ids and were not applied (file data kept): ${ids.join(', ')}`;
}
