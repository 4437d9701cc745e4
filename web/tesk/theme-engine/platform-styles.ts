// The style tables of the platform's own elements, and which element takes its floating-pane
// styles from which table.
import {
  background,
  blur,
  border,
  defineStyles,
  semantic,
  shadow,
  text,
  zIndex,
  type DefinedStyles,
  type StyleTable,
} from '../../tolva/tokens/index.ts';

const solid = (path: string, opacity: number) => background({ type: 'solid', color: semantic(path), opacity });

export const commandPaletteStyles = defineStyles('pv-command-palette', {
  backdropBg: solid('background.primary.color', 0.35),
  panelBg: background('primary'),
  panelBorder: border('primary'),
  panelBackdrop: blur('lg'),
  panelShadow: shadow('xl'),
  panelTextColor: text('primary'),
  zIndex: zIndex('modal'),
  inputBg: background('secondary'),
  inputTextColor: text('primary'),
  inputPlaceholderColor: text('secondary'),
  inputFocusRing: border('accent'),
  itemHoverBg: solid('text.primary', 0.08),
  categoryColor: text('secondary'),
  titleColor: text('primary'),
  kbColor: text('secondary'),
});

export const componentPaneStyles = defineStyles('pv-component-pane', {
  paneBg: solid('background.primary.color', 0.85),
  paneBackdrop: blur('lg'),
  paneBorder: border('primary'),
  paneShadow: shadow('lg'),
  headerTextColor: text('primary'),
  collapseHoverColor: text('accent'),
  dragHandleActiveColor: text('accent'),
  closeButtonColor: text('primary'),
  closeButtonHoverBg: solid('background.secondary.color', 0.5),
  hostZIndex: zIndex('popover'),
});

export const layoutRailsStyles = defineStyles('pv-layout-rails', {
  railBg: solid('text.primary', 0.08),
  railHighlightBg: solid('text.primary', 0.24),
});

export const additionalPluginsStyles = defineStyles('pv-additional-plugins-modal', {
  pluginItemBg: solid('background.secondary.color', 0.7),
  pluginItemBorder: border('primary'),
  pluginItemHoverBorder: border('secondary'),
  pluginItemHoverShadow: shadow('md'),
  pluginLabelColor: text('primary'),
  pluginDescriptionColor: text('secondary'),
  pluginArrowColor: text('secondary'),
  emptyStateColor: text('secondary'),
});

export const localePickerStyles = defineStyles('ui-locale-picker', {
  btnBorder: border('secondary'),
  btnHoverBg: solid('background.secondary.color', 0.5),
});

export const PLATFORM_STYLE_TABLES: ReadonlyArray<Pick<DefinedStyles<StyleTable>, 'pluginId' | 'styles'>> = [
  commandPaletteStyles,
  componentPaneStyles,
  layoutRailsStyles,
  additionalPluginsStyles,
  localePickerStyles,
];

// Element tag -> the table its pane wrapper takes its look from.
export const PANE_STYLE_TABLES: ReadonlyMap<string, string> = new Map([['ui-command-palette', 'pv-command-palette']]);

// Pane-style keys and the variables they feed on a pane wrapper, in this order.
export const PANE_STYLE_VARIABLES: ReadonlyArray<readonly [string, string]> = [
  ['paneBg', '--pane-bg'],
  ['paneBackdrop', '--pane-backdrop'],
  ['paneBorder', '--pane-border'],
  ['paneRadius', '--pane-radius'],
  ['paneShadow', '--pane-shadow'],
];
