// Puts the design system into a page: registers every element's style table with the page's
// theme and defines the element tags. The core-components plug-in calls registerTolva when
// its module loads; nothing here runs on import.
import { tolvaElementStyles, tolvaScrollbarStyles } from './base/base-tables.ts';
import { TolvaIcon, tolvaIconStyles } from './elements/tolva-icon.ts';
import type { TolvaTheme } from './tokens/index.ts';
import type { StyleTable } from './tokens/values.ts';

interface StyleTableDefinition {
  pluginId: string;
  styles: StyleTable;
}

// The design system's own tables, in registration order.
export const TOLVA_STYLE_TABLES: readonly StyleTableDefinition[] = [
  tolvaElementStyles,
  tolvaScrollbarStyles,
  tolvaIconStyles,
];

interface TagDefinition {
  tag: string;
  element: CustomElementConstructor;
}

// Tags defined outright: another script that took one of them makes registration fail.
const DECLARED_TAGS: readonly TagDefinition[] = [];

// Tags defined only while still free, in this order.
const IF_FREE_TAGS: readonly TagDefinition[] = [{ tag: 'tolva-icon', element: TolvaIcon }];

// The tags whose events the application's pointer and key handling leaves to the control.
export const INTERACTIVE_TOLVA_COMPONENTS: ReadonlySet<string> = new Set([
  'tolva-slider',
  'tolva-input',
  'tolva-select',
  'tolva-icon-toggle',
  'tolva-icon-button',
  'tolva-color-chip',
  'tolva-button',
  'tolva-checkbox',
  'tolva-textarea',
  'tolva-toggle-switch',
]);

export function registerTolvaStyleTables(theme: TolvaTheme): void {
  for (const table of TOLVA_STYLE_TABLES) theme.registerStructureTokens(table.pluginId, table.styles);
}

export function defineTolvaElements(registry: CustomElementRegistry = customElements): void {
  for (const { tag, element } of DECLARED_TAGS) registry.define(tag, element);
  for (const { tag, element } of IF_FREE_TAGS) {
    if (!registry.get(tag)) registry.define(tag, element);
  }
}

export interface TolvaRegistration {
  theme: TolvaTheme;
  registry?: CustomElementRegistry;
}

export function registerTolva({ theme, registry = customElements }: TolvaRegistration): void {
  registerTolvaStyleTables(theme);
  defineTolvaElements(registry);
}
