// The design system's front: tokens and theme, the element base, overlays, icons, elements
// and the registration the core-components plug-in calls.
export * from './tokens/index.ts';
export { TolvaElement } from './base/tolva-element.ts';
export { baseStyles } from './base/base-styles.ts';
export { tolvaElementStyles, tolvaScrollbarStyles } from './base/base-tables.ts';
export { OverlayPortal, type OverlayPortalOptions } from './base/overlay-portal.ts';
export { DismissStack, dismissStackOf, pushDismissLayer, type DismissLayer } from './base/dismiss-stack.ts';
export { ICON_NAMES, isIconName, type IconName } from './icons/icon-names.ts';
export { defineTolvaIcon, TolvaIcon, tolvaIconStyles } from './elements/tolva-icon.ts';
export { defineTolvaToggle, pvTolvaToggleStyles, TolvaToggle } from './elements/tolva-toggle.ts';
export {
  defineTolvaElements,
  INTERACTIVE_TOLVA_COMPONENTS,
  registerTolva,
  registerTolvaStyleTables,
  TOLVA_STYLE_TABLES,
  type TolvaRegistration,
} from './register.ts';
