// The text of the root sheet: every compound variable and every registered table's variables,
// each wrapped as var(--mod-<name>, <value>) so that an outside --mod- value replaces it.
import type { StyleOverrideStore } from './override-store.ts';
import { compoundDeclarations, resolveEntry, type ResolvedStyle } from './resolver.ts';
import type { SemanticTokens } from './semantics.ts';
import { variableName, type StyleTable } from './values.ts';

export interface Declaration {
  name: string;
  css: string;
}

export type ResolvedTable = Record<string, ResolvedStyle>;

export function resolveTable(styles: StyleTable, semantics: SemanticTokens): ResolvedTable {
  const resolved: ResolvedTable = {};
  for (const [key, value] of Object.entries(styles)) resolved[key] = resolveEntry(key, value, semantics);
  return resolved;
}

// "background size" -> "background-size", as an extra variable's last part.
const extraSuffix = (name: string) => name.toLowerCase().replace(/\s+/g, '-');

export function registeredDeclarations(
  pluginId: string,
  resolved: ResolvedTable,
  overrides: StyleOverrideStore,
): Declaration[] {
  const out: Declaration[] = [];
  for (const [key, style] of Object.entries(resolved)) {
    const name = variableName(pluginId, key);
    const override = overrides.getOverrideEntry(pluginId, key);
    out.push({ name, css: override ? override.css : style.css });
    const extras = override?.additionalCSS ?? style.additionalCSS ?? {};
    for (const [extra, css] of Object.entries(extras)) out.push({ name: `${name}-${extraSuffix(extra)}`, css });
  }
  return out;
}

export function rootSheetText(declarations: readonly Declaration[]): string {
  const lines = declarations.map(({ name, css }) => `  ${name}: var(--mod-${name.slice(2)}, ${css});`);
  return `:root {\n${lines.join('\n')}\n}`;
}

export { compoundDeclarations };
