// The modal dialog pattern shared by every dialog plug-in: the service objects that mount and
// unmount a dialog's element on the foreground layer, and the plug-in class that provides one
// and hides it when the element asks to close. Import from this file only.
export { ModalService, OpenOnModalService, ParameterizedModalService, type ModalLike } from './modal-service.ts';
export { closeEventName, createModalPlugin, requestModalClose } from './modal-plugin.ts';

/** Stacking orders on the foreground layer: a higher order paints above a lower one. */
export const MODAL_ORDER = Object.freeze({
  start: 989,
  save: 991,
  export: 992,
  simExport: 992,
  import: 993,
  instructions: 993,
  reset: 994,
  feedback: 996,
  colorCatalog: 997,
  patternLibrary: 998,
} as const);
