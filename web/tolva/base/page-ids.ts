// Page-wide running numbers for element ids ("tolva-dialog-1", "tolva-tooltip-3"): one
// counter per prefix, kept on the document so that every element of a page shares it.
const COUNTERS = Symbol.for('tolva.page-ids');
type DocumentWithCounters = Document & { [COUNTERS]?: Map<string, number> };

export function nextPageId(doc: Document, prefix: string): string {
  const holder = doc as DocumentWithCounters;
  const counters = (holder[COUNTERS] ??= new Map());
  const next = (counters.get(prefix) ?? 0) + 1;
  counters.set(prefix, next);
  return `${prefix}-${next}`;
}
