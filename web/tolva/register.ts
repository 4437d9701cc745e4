// Puts the design system into a page: registers every element's style table with the page's
// theme and defines the element tags. Importing the element modules defines twenty tags as
// their classes are declared; defineTolvaElements then defines the others, each only while
// its tag is free. The core-components plug-in calls registerTolva when its module loads.
import { tolvaElementStyles, tolvaScrollbarStyles } from './base/base-tables.ts';
import { TolvaIcon, tolvaIconStyles } from './elements/tolva-icon.ts';
import { TolvaButton, tolvaButtonStyles } from './elements/tolva-button.ts';
import { TolvaIconButton, TolvaIconToggle, tolvaIconButtonStyles } from './elements/tolva-icon-button.ts';
import { TolvaCheckbox, tolvaCheckboxStyles } from './elements/tolva-checkbox.ts';
import { TolvaInput, tolvaInputStyles } from './elements/tolva-input.ts';
import { TolvaTextarea, tolvaTextareaStyles } from './elements/tolva-textarea.ts';
import { TolvaModal, tolvaModalStyles } from './elements/tolva-modal.ts';
import {
  TolvaAlertDialog,
  tolvaAlertDialogStyles,
  TolvaConfirmDialog,
  TolvaDialog,
  tolvaDialogStyles,
  TolvaPromptDialog,
} from './elements/tolva-dialog.ts';
import { TolvaPopover, tolvaPopoverStyles } from './elements/tolva-popover.ts';
import { TolvaTooltip, tolvaTooltipStyles } from './elements/tolva-tooltip.ts';
import { TolvaSnackbar, tolvaSnackbarStyles } from './elements/tolva-snackbar.ts';
import { TolvaNumericKeypad } from './elements/tolva-numeric-keypad.ts';
import { TolvaSelect, tolvaSelectStyles } from './elements/tolva-select.ts';
import { TolvaSlider, tolvaSliderStyles } from './elements/tolva-slider.ts';
import { TolvaCurves, tolvaCurvesStyles } from './elements/tolva-curves.ts';
import { TolvaCategoryButton, tolvaCategoryButtonStyles } from './elements/tolva-category-button.ts';
import { TolvaIconSelectionButtonGroup } from './elements/tolva-icon-selection-button-group.ts';
import { TolvaColorChip, tolvaColorChipStyles } from './elements/tolva-color-chip.ts';
import { TolvaToggleSwitch, tolvaToggleSwitchStyles } from './elements/tolva-toggle-switch.ts';
import { TolvaBadge, tolvaBadgeStyles, TolvaProgress, tolvaProgressStyles } from './elements/tolva-indicators.ts';
import { TolvaTabPanel, TolvaTabs } from './elements/tolva-tabs.ts';
import type { TolvaTheme } from './tokens/index.ts';
import type { DefinedStyles, StyleTable } from './tokens/values.ts';

type StyleTableDefinition = Pick<DefinedStyles<StyleTable>, 'pluginId' | 'styles'>;

// The design system's own tables, in registration order.
export const TOLVA_STYLE_TABLES: readonly StyleTableDefinition[] = [
  tolvaElementStyles,
  tolvaScrollbarStyles,
  tolvaIconStyles,
  tolvaButtonStyles,
  tolvaIconButtonStyles,
  tolvaCategoryButtonStyles,
  tolvaColorChipStyles,
  tolvaCheckboxStyles,
  tolvaToggleSwitchStyles,
  tolvaInputStyles,
  tolvaTextareaStyles,
  tolvaBadgeStyles,
  tolvaProgressStyles,
  tolvaModalStyles,
  tolvaDialogStyles,
  tolvaAlertDialogStyles,
  tolvaPopoverStyles,
  tolvaTooltipStyles,
  tolvaSnackbarStyles,
  tolvaSelectStyles,
  tolvaSliderStyles,
  tolvaCurvesStyles,
];

interface TagDefinition {
  tag: string;
  element: CustomElementConstructor;
}

// Every tag, in the order of the define-if-absent pass. Twenty of them are already defined by
// their class declarations in the window that loaded this module; the pass defines the rest,
// and all of them in another registry.
export const TOLVA_TAGS: readonly TagDefinition[] = [
  { tag: 'tolva-button', element: TolvaButton },
  { tag: 'tolva-color-chip', element: TolvaColorChip },
  { tag: 'tolva-select', element: TolvaSelect },
  { tag: 'tolva-input', element: TolvaInput },
  { tag: 'tolva-slider', element: TolvaSlider },
  { tag: 'tolva-icon', element: TolvaIcon },
  { tag: 'tolva-badge', element: TolvaBadge },
  { tag: 'tolva-dialog', element: TolvaDialog },
  { tag: 'tolva-modal', element: TolvaModal },
  { tag: 'tolva-alert-dialog', element: TolvaAlertDialog },
  { tag: 'tolva-confirm-dialog', element: TolvaConfirmDialog },
  { tag: 'tolva-prompt-dialog', element: TolvaPromptDialog },
  { tag: 'tolva-checkbox', element: TolvaCheckbox },
  { tag: 'tolva-textarea', element: TolvaTextarea },
  { tag: 'tolva-toggle-switch', element: TolvaToggleSwitch },
  { tag: 'tolva-tabs', element: TolvaTabs },
  { tag: 'tolva-tab-panel', element: TolvaTabPanel },
  { tag: 'tolva-progress', element: TolvaProgress },
  { tag: 'tolva-tooltip', element: TolvaTooltip },
  { tag: 'tolva-snackbar', element: TolvaSnackbar },
  { tag: 'tolva-popover', element: TolvaPopover },
  { tag: 'tolva-category-button', element: TolvaCategoryButton },
  { tag: 'tolva-icon-button', element: TolvaIconButton },
  { tag: 'tolva-icon-selection-button-group', element: TolvaIconSelectionButtonGroup },
  { tag: 'tolva-icon-toggle', element: TolvaIconToggle },
  { tag: 'tolva-curves', element: TolvaCurves },
  { tag: 'tolva-numeric-keypad', element: TolvaNumericKeypad },
];

export function registerTolvaStyleTables(theme: TolvaTheme): void {
  for (const table of TOLVA_STYLE_TABLES) theme.registerStructureTokens(table.pluginId, table.styles);
}

// The define-if-absent pass. The declared tags are already defined in the window this module
// loaded in; another registry (a test's, another window's) gets them here too.
export function defineTolvaElements(registry: CustomElementRegistry = customElements): void {
  for (const { tag, element } of TOLVA_TAGS) {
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
