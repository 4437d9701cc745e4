// THEME_ENGINE@1: the light/dark mode, theme overrides and pane styles of the page's one theme.
import { serviceToken } from '../kernel/service-token.ts';
import type { OverrideResult, ResolutionStep, SemanticTokens, ThemeMode } from '../../tolva/tokens/index.ts';

export type ThemeChangeType = 'all' | 'primitives' | 'semantics' | 'plugin';
export interface ThemeChange {
  type: ThemeChangeType;
  affectedPlugins?: string[];
}

export interface ThemeOverrides {
  primitives?: Record<string, unknown>;
  semantics?: Record<string, unknown>;
  plugins?: Record<string, unknown>;
}

// Pane-style variable name -> CSS text.
export type PaneStyles = Record<string, string>;

export interface ThemeEngine {
  getMode(): ThemeMode;
  setMode(mode: ThemeMode): void;
  getSemantics(): SemanticTokens;
  resolve(value: unknown): string;
  getResolutionChain(tableId: string, key: string): ResolutionStep[];
  applyOverrides(overrides: ThemeOverrides): void;
  getOverrides(): ThemeOverrides;
  resetOverrides(): void;
  onThemeChange(callback: (change: ThemeChange) => void): () => void;
  getPaneStylesForComponent(tag: string): PaneStyles | undefined;
  onPaneStyleChange(callback: () => void): () => void;
  trySetPluginStyleOverride(tableId: string, key: string, expression: string): OverrideResult;
  setPluginStyleOverride(tableId: string, key: string, css: string): OverrideResult;
  resetPluginStyleOverride(tableId: string, key: string): void;
  getPluginStyleOverrides(): Map<string, string>;
  isStyleOverridden(tableId: string, key: string): boolean;
  clearAllStyleOverrides(): void;
}

export const THEME_ENGINE = serviceToken<ThemeEngine>('THEME_ENGINE@1');

// Pane styles as inline style text ("--pane-bg: x; --pane-shadow: y").
export function declarationsText(styles: PaneStyles | undefined): string {
  return Object.entries(styles ?? {})
    .map(([name, value]) => `${name}: ${value}`)
    .join('; ');
}
