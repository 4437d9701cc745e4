// Replacement values for single semantic tokens, per mode, and the merged tables they give.
import { isObject } from './primitives.ts';
import { builtInSemantics, THEME_MODES, type SemanticTokens, type ThemeMode } from './semantics.ts';

export class SemanticOverrides {
  private readonly m_values = new Map<string, unknown>();
  private m_merged: Map<ThemeMode, SemanticTokens> | undefined;

  // The built-in table itself while nothing is overridden; otherwise a merged copy, built for
  // both modes at once and kept until the overrides change.
  semanticsOf(mode: ThemeMode): SemanticTokens {
    if (this.m_values.size === 0) return builtInSemantics(mode);
    this.m_merged ??= new Map(THEME_MODES.map((m) => [m, this.merge(m)]));
    return this.m_merged.get(mode)!;
  }

  set(mode: ThemeMode, path: string, value: unknown): void {
    this.m_values.set(`${mode}.${path}`, value);
    this.m_merged = undefined;
  }

  reset(mode: ThemeMode, path: string): void {
    if (this.m_values.delete(`${mode}.${path}`)) this.m_merged = undefined;
  }

  has(mode: ThemeMode, path: string): boolean {
    return this.m_values.has(`${mode}.${path}`);
  }

  get(mode: ThemeMode, path: string): unknown {
    return this.m_values.get(`${mode}.${path}`);
  }

  count(): number {
    return this.m_values.size;
  }

  clear(): void {
    this.m_values.clear();
    this.m_merged = undefined;
  }

  all(): Map<string, unknown> {
    return new Map(this.m_values);
  }

  private merge(mode: ThemeMode): SemanticTokens {
    const table = structuredClone(builtInSemantics(mode)) as unknown as Record<string, unknown>;
    const prefix = `${mode}.`;
    for (const [key, value] of this.m_values) {
      if (!key.startsWith(prefix)) continue;
      const parts = key.slice(prefix.length).split('.');
      let level = table;
      for (const part of parts.slice(0, -1)) {
        // A level that is missing or holds a value (a colour text, a reference) becomes an object.
        const next = level[part];
        if (!isObject(next) || '$ref' in next) level[part] = {};
        level = level[part] as Record<string, unknown>;
      }
      level[parts[parts.length - 1]!] = value;
    }
    return table as unknown as SemanticTokens;
  }
}
