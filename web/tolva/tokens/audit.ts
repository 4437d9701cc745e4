// A developer aid: lists the variables that style sheets use but no sheet defines, with the
// nearest defined names as suggestions.

// Names that hosts set at run time, so no sheet defines them.
const RUNTIME_VARIABLES = new Set([
  '--tolva-icon-size',
  '--tolva-icon-color',
  '--tolva-checkbox-width',
  '--tolva-checkbox-max-width',
  '--tolva-checkbox-flex-wrap',
  '--tolva-checkbox-label-display',
  '--tolva-checkbox-label-min-width',
  '--tolva-checkbox-label-flex',
  '--tolva-checkbox-label-white-space',
  '--tolva-checkbox-label-overflow',
  '--tolva-checkbox-label-text-overflow',
  '--tolva-checkbox-size',
  '--tolva-checkbox-sm-size',
  '--tolva-checkbox-lg-size',
  '--tolva-checkbox-xl-size',
  '--tolva-checkbox-switch-width',
  '--tolva-checkbox-switch-height',
  '--tolva-checkbox-sm-switch-width',
  '--tolva-checkbox-sm-switch-height',
  '--tolva-checkbox-lg-switch-width',
  '--tolva-checkbox-lg-switch-height',
  '--tolva-checkbox-xl-switch-width',
  '--tolva-checkbox-xl-switch-height',
  '--tolva-color-chip-fill',
  '--slider-progress',
  '--tooltip-position',
  '--prop-label-w',
  '--rail-offset',
  '--pane-bg',
  '--pane-backdrop',
  '--pane-border',
  '--pane-radius',
  '--pane-shadow',
  '--pane-width',
  '--pane-height',
  '--pv-subtoolbar-width',
  '--pv-subtoolbar-items-justify',
  '--pv-essential-params-strip-height',
  '--pv-essential-params-strip-scrollbar-offset',
]);

export interface AuditInput {
  // Rule texts of the document's adopted and linked sheets.
  documentRules: string[];
  // Rule texts of each shadow root's sheets, with its host's tag name.
  shadowRoots: { tag: string; rules: string[] }[];
}

export interface AuditReport {
  unknown: { name: string; sources: string[]; suggestions: string[] }[];
  totalReferences: number;
  emittedTokens: number;
}

const definedNames = (rule: string) => [...rule.matchAll(/(--[a-z][a-z0-9-]*)\s*:/g)].map((m) => m[1]!);
const referencedNames = (rule: string) => [...rule.matchAll(/var\(\s*(--[A-Za-z0-9_-]+)/g)].map((m) => m[1]!);

function sourceText(label: string, rule: string): string {
  const collapsed = rule.replace(/\s+/g, ' ').trim();
  return `${label}: ${collapsed.length > 100 ? `${collapsed.slice(0, 100)}…` : collapsed}`;
}

export function auditRules(input: AuditInput): AuditReport {
  const defined = new Set(input.documentRules.flatMap(definedNames));
  const sources = new Map<string, string[]>();
  let totalReferences = 0;
  const record = (label: string, rule: string, skip: Set<string>) => {
    for (const name of referencedNames(rule)) {
      if (skip.has(name)) continue;
      totalReferences++;
      const list = sources.get(name) ?? [];
      list.push(sourceText(label, rule));
      sources.set(name, list);
    }
  };
  for (const rule of input.documentRules) record('<document>', rule, new Set());
  for (const root of input.shadowRoots) {
    const ownNames = new Set(root.rules.flatMap(definedNames));
    for (const rule of root.rules) record(root.tag, rule, ownNames);
  }
  const unknown = [...sources]
    .filter(([name]) => !defined.has(name) && !name.startsWith('--mod-') && !RUNTIME_VARIABLES.has(name))
    .map(([name, from]) => ({ name, sources: from, suggestions: suggestionsFor(name, defined) }));
  return { unknown, totalReferences, emittedTokens: defined.size };
}

function suggestionsFor(name: string, defined: Set<string>): string[] {
  const limit = Math.max(3, Math.floor(name.length / 3));
  return [...defined]
    .map((candidate) => ({ candidate, distance: levenshtein(name, candidate) }))
    .filter(({ distance }) => distance <= limit)
    .sort((a, b) => a.distance - b.distance)
    .slice(0, 3)
    .map(({ candidate }) => candidate);
}

export function levenshtein(a: string, b: string): number {
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const current = [i];
    for (let j = 1; j <= b.length; j++) {
      const substitution = previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1);
      current[j] = Math.min(previous[j]! + 1, current[j - 1]! + 1, substitution);
    }
    previous = current;
  }
  return previous[b.length]!;
}

// Reads the rule texts of a document and of every shadow root inside it, however deep.
export function collectAuditInput(doc: Document): AuditInput {
  const rulesOf = (sheets: Iterable<CSSStyleSheet>) => {
    const out: string[] = [];
    for (const sheet of sheets) {
      try {
        for (const rule of Array.from(sheet.cssRules)) out.push(rule.cssText);
      } catch {
        // A sheet from another origin cannot be read; it defines nothing of ours.
      }
    }
    return out;
  };
  const shadowRoots: AuditInput['shadowRoots'] = [];
  const visit = (root: Document | ShadowRoot) => {
    for (const element of Array.from(root.querySelectorAll('*'))) {
      const shadow = element.shadowRoot;
      if (!shadow) continue;
      shadowRoots.push({
        tag: element.localName,
        rules: rulesOf([...shadow.adoptedStyleSheets, ...Array.from(shadow.styleSheets)]),
      });
      visit(shadow);
    }
  };
  visit(doc);
  return {
    documentRules: rulesOf([...doc.adoptedStyleSheets, ...Array.from(doc.styleSheets)]),
    shadowRoots,
  };
}
