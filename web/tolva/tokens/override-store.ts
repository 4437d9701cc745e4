// Run-time replacements of registered style values, keyed "<pluginId>.<key>". They reach
// the page at the next generation of the root sheet.
import { unsafeStyleValueReason } from './css-value-safety.ts';
import { parseDSL } from './override-language.ts';

export interface StyleOverride {
  source: string;
  css: string;
  additionalCSS?: Record<string, string>;
}

export type OverrideResult = { success: true } | { success: false; error: string };

export type OverrideResolver = (
  key: string,
  descriptor: unknown,
) => { css: string; additionalCSS?: Record<string, string> } | undefined;

export class StyleOverrideStore {
  private readonly m_overrides = new Map<string, StyleOverride>();
  private m_resolver: OverrideResolver | undefined;

  // origin: the page's origin; a url() in an override may only load from it (or be data:).
  constructor(private readonly m_origin?: string) {}

  setOverrideResolver(resolver: OverrideResolver): void {
    this.m_resolver = resolver;
  }

  // Resolution errors of a well-formed expression (an unknown scale name) are thrown.
  applyDslOverride(pluginId: string, key: string, text: string): OverrideResult {
    const parsed = parseDSL(text);
    if (!parsed.success)
      return { success: false, error: `Parse error: ${parsed.error} at position ${parsed.position}` };
    if (!this.m_resolver) return { success: false, error: 'Style resolver not initialized' };
    const resolved = this.m_resolver(key, parsed.value);
    if (!resolved) return { success: false, error: 'Failed to resolve style value' };
    const unsafe = this.unsafeReason([resolved.css, ...Object.values(resolved.additionalCSS ?? {})]);
    if (unsafe) return { success: false, error: unsafe };
    const entry: StyleOverride = { source: text, css: resolved.css };
    if (resolved.additionalCSS) entry.additionalCSS = resolved.additionalCSS;
    this.m_overrides.set(`${pluginId}.${key}`, entry);
    return { success: true };
  }

  applyRawOverride(pluginId: string, key: string, css: string): OverrideResult {
    const unsafe = this.unsafeReason([css]);
    if (unsafe) return { success: false, error: unsafe };
    this.m_overrides.set(`${pluginId}.${key}`, { source: `raw('${css.replaceAll("'", "\\'")}')`, css });
    return { success: true };
  }

  removeOverride(pluginId: string, key: string): void {
    this.m_overrides.delete(`${pluginId}.${key}`);
  }

  hasOverride(pluginId: string, key: string): boolean {
    return this.m_overrides.has(`${pluginId}.${key}`);
  }

  getOverrideCss(pluginId: string, key: string): string | undefined {
    return this.m_overrides.get(`${pluginId}.${key}`)?.css;
  }

  getOverrideEntry(pluginId: string, key: string): StyleOverride | undefined {
    const entry = this.m_overrides.get(`${pluginId}.${key}`);
    return entry && { ...entry };
  }

  listOverrideCss(): Map<string, string> {
    return new Map([...this.m_overrides].map(([name, entry]) => [name, entry.css]));
  }

  countOverrides(): number {
    return this.m_overrides.size;
  }

  // Empties the store and names the plug-ins that had overrides.
  clearOverrides(): string[] {
    const pluginIds = new Set([...this.m_overrides.keys()].map((name) => name.split('.')[0]!));
    this.m_overrides.clear();
    return [...pluginIds];
  }

  private unsafeReason(values: string[]): string | undefined {
    for (const value of values) {
      const reason = unsafeStyleValueReason(value, this.m_origin);
      if (reason) return reason;
    }
    return undefined;
  }
}
