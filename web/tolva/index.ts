// The design system's front: tokens and theme, the element base, overlays, icons, elements,
// the dialog service and the registration the core-components plug-in calls. Importing it
// defines the tags that are defined as their classes are declared.
export * from './tokens/index.ts';
export { TolvaElement } from './base/tolva-element.ts';
export { baseStyles } from './base/base-styles.ts';
export { tolvaElementStyles, tolvaScrollbarStyles } from './base/base-tables.ts';
export { OverlayPortal, type OverlayPortalOptions } from './base/overlay-portal.ts';
export { DismissStack, dismissStackOf, pushDismissLayer, type DismissLayer } from './base/dismiss-stack.ts';
export { ICON_NAMES, isIconName, type IconName } from './icons/icon-names.ts';
export { defineTolvaIcon, TolvaIcon, tolvaIconStyles } from './elements/tolva-icon.ts';
export { defineTolvaToggle, pvTolvaToggleStyles, TolvaToggle } from './elements/tolva-toggle.ts';
export { defineTolvaButton, TolvaButton } from './elements/tolva-button.ts';
export {
  defineTolvaIconButton,
  defineTolvaIconToggle,
  TolvaIconButton,
  TolvaIconToggle,
} from './elements/tolva-icon-button.ts';
export { defineTolvaCheckbox, TolvaCheckbox } from './elements/tolva-checkbox.ts';
export { defineTolvaInput, TolvaInput } from './elements/tolva-input.ts';
export { defineTolvaTextarea, TolvaTextarea } from './elements/tolva-textarea.ts';
export { defineTolvaNumericKeypad, TolvaNumericKeypad } from './elements/tolva-numeric-keypad.ts';
export { defineTolvaSelect, TolvaSelect, type SelectOption } from './elements/tolva-select.ts';
export { defineTolvaSlider, TolvaSlider } from './elements/tolva-slider.ts';
export { defineTolvaCurves, TolvaCurves } from './elements/tolva-curves.ts';
export { defineTolvaCategoryButton, TolvaCategoryButton } from './elements/tolva-category-button.ts';
export {
  defineTolvaIconSelectionButtonGroup,
  TolvaIconSelectionButtonGroup,
} from './elements/tolva-icon-selection-button-group.ts';
export { defineTolvaColorChip, TolvaColorChip } from './elements/tolva-color-chip.ts';
export { defineTolvaToggleSwitch, TolvaToggleSwitch } from './elements/tolva-toggle-switch.ts';
export { defineTolvaBadge, defineTolvaProgress, TolvaBadge, TolvaProgress } from './elements/tolva-indicators.ts';
export {
  defineTolvaTabPanel,
  defineTolvaTabs,
  TolvaTabPanel,
  TolvaTabs,
  type TabRecord,
} from './elements/tolva-tabs.ts';
export { defineTolvaModal, TolvaModal } from './elements/tolva-modal.ts';
export {
  defineTolvaAlertDialog,
  defineTolvaConfirmDialog,
  defineTolvaDialog,
  defineTolvaPromptDialog,
  TolvaAlertDialog,
  TolvaConfirmDialog,
  TolvaDialog,
  TolvaPromptDialog,
} from './elements/tolva-dialog.ts';
export { defineTolvaPopover, TolvaPopover } from './elements/tolva-popover.ts';
export { defineTolvaTooltip, TolvaTooltip } from './elements/tolva-tooltip.ts';
export { defineTolvaSnackbar, TolvaSnackbar, type SnackbarNotification } from './elements/tolva-snackbar.ts';
export {
  DialogService,
  type AlertOptions,
  type ConfirmOptions,
  type CustomDialogOptions,
  type PromptOptions,
} from './dialogs/dialog-service.ts';
export {
  FORM_FIELD_TOLVA_COMPONENTS,
  INTERACTIVE_TOLVA_COMPONENTS,
  pathEntersFormField,
} from './base/interactive-elements.ts';
export {
  defineTolvaElements,
  registerTolva,
  registerTolvaStyleTables,
  TOLVA_STYLE_TABLES,
  TOLVA_TAGS,
  type TolvaRegistration,
} from './register.ts';
export {
  onTolvaElementTexts,
  setTolvaElementTexts,
  tolvaElementTexts,
  type TolvaElementTexts,
} from './elements/element-texts.ts';
