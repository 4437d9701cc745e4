// THEME_ENGINE@1 over the page's one theme, and the pane styles of element tags. Overrides are
// kept for the page's life only.
import type {
  OverrideResult,
  ResolutionStep,
  SemanticTokens,
  ThemeMode,
  TolvaTheme,
} from '../../tolva/tokens/index.ts';
import { primitives } from '../../tolva/tokens/index.ts';
import type { PaneStyles, ThemeChange, ThemeEngine, ThemeOverrides } from './api.ts';
import { PANE_STYLE_TABLES, PANE_STYLE_VARIABLES } from './platform-styles.ts';

type Log = (message: string) => void;

const extraName = (name: string) => name.toLowerCase().replace(/\s+/g, '-');

// The pane-style declarations of a tag: an override of a key wins over the table's value; the
// extra declarations a value carries follow its variable with "-<name>".
export function paneStylesFor(theme: TolvaTheme, tag: string): PaneStyles | undefined {
  const tableId = PANE_STYLE_TABLES.get(tag);
  const resolved = tableId ? theme.getResolvedStyles(tableId) : undefined;
  if (!tableId || !resolved) return undefined;
  const styles: PaneStyles = {};
  for (const [key, variable] of PANE_STYLE_VARIABLES) {
    const override = theme.overrides.getOverrideEntry(tableId, key);
    const value = override ?? resolved[key];
    if (!value) continue;
    styles[variable] = value.css;
    for (const [name, css] of Object.entries(value.additionalCSS ?? {})) styles[`${variable}-${extraName(name)}`] = css;
  }
  return Object.keys(styles).length > 0 ? styles : undefined;
}

class Callbacks<A extends unknown[]> {
  private readonly callbacks = new Set<(...args: A) => void>();

  add(callback: (...args: A) => void): () => void {
    const entry = (...args: A) => callback(...args);
    this.callbacks.add(entry);
    return () => this.callbacks.delete(entry);
  }

  call(...args: A): void {
    for (const callback of [...this.callbacks]) callback(...args);
  }
}

export class ThemeEngineService implements ThemeEngine {
  private overrides: ThemeOverrides = {};
  private readonly changes = new Callbacks<[ThemeChange]>();
  private readonly paneChanges = new Callbacks<[]>();

  constructor(
    private readonly theme: TolvaTheme,
    private readonly log: Log,
  ) {}

  getMode(): ThemeMode {
    return this.theme.getThemeMode();
  }

  // The theme rewrites its sheet only when the mode changes; the callbacks hear every call.
  setMode(mode: ThemeMode): void {
    this.theme.setThemeMode(mode);
    this.log(`theme mode changed to: ${mode}`);
    this.changes.call({ type: 'all' });
  }

  getPrimitives(): typeof primitives {
    return primitives;
  }

  getSemantics(): SemanticTokens {
    return this.theme.getSemantics(this.getMode());
  }

  resolve(value: unknown): string {
    return this.theme.resolveStyleValue('value', value, this.getMode()).css;
  }

  getResolutionChain(tableId: string, key: string): ResolutionStep[] {
    const value = this.theme.getStyleDefinition(tableId)?.[key];
    return value === undefined ? [] : this.theme.getResolutionChain(key, value, this.getMode());
  }

  applyOverrides(overrides: ThemeOverrides): void {
    this.overrides = {
      primitives: { ...this.overrides.primitives, ...overrides.primitives },
      semantics: { ...this.overrides.semantics, ...overrides.semantics },
      plugins: { ...this.overrides.plugins, ...overrides.plugins },
    };
    this.log('applying theme overrides');
    if (overrides.primitives) this.changes.call({ type: 'primitives' });
    else if (overrides.semantics) this.changes.call({ type: 'semantics' });
    else {
      const affectedPlugins = [...new Set(Object.keys(overrides.plugins ?? {}).map((key) => key.split('.')[0] ?? key))];
      this.changes.call({ type: 'plugin', affectedPlugins });
    }
  }

  getOverrides(): ThemeOverrides {
    return structuredClone(this.overrides);
  }

  resetOverrides(): void {
    this.overrides = {};
    this.log('reset all theme overrides');
    this.changes.call({ type: 'all' });
  }

  onThemeChange(callback: (change: ThemeChange) => void): () => void {
    return this.changes.add(callback);
  }

  getPaneStylesForComponent(tag: string): PaneStyles | undefined {
    return paneStylesFor(this.theme, tag);
  }

  onPaneStyleChange(callback: () => void): () => void {
    return this.paneChanges.add(callback);
  }

  trySetPluginStyleOverride(tableId: string, key: string, expression: string): OverrideResult {
    const result = this.theme.overrides.applyDslOverride(tableId, key, expression);
    if (result.success) this.refresh();
    return result;
  }

  setPluginStyleOverride(tableId: string, key: string, css: string): OverrideResult {
    const result = this.theme.overrides.applyRawOverride(tableId, key, css);
    if (result.success) {
      this.log(`set override: ${tableId}.${key} = ${css}`);
      this.refresh();
    }
    return result;
  }

  resetPluginStyleOverride(tableId: string, key: string): void {
    this.theme.overrides.removeOverride(tableId, key);
    this.log(`reset override: ${tableId}.${key}`);
    this.refresh();
  }

  getPluginStyleOverrides(): Map<string, string> {
    return this.theme.overrides.listOverrideCss();
  }

  isStyleOverridden(tableId: string, key: string): boolean {
    return this.theme.overrides.hasOverride(tableId, key);
  }

  clearAllStyleOverrides(): void {
    const tables = this.theme.overrides.clearOverrides();
    // One regeneration per table that had an override, as each would on its own.
    for (const _table of tables) this.theme.regenerateTheme();
    this.log('cleared all CSS style overrides');
    this.paneChanges.call();
  }

  private refresh(): void {
    this.theme.regenerateTheme();
    this.paneChanges.call();
  }
}
