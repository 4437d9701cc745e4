// @tesk/action-tesk-selection provides no service; others may name its window event.

/** Dispatched by the canvas on every change of the selection and whenever the clipboard is
 *  set; detail {size: {cols, rows} of the raw rectangle, or null}. */
export const SELECTION_CHANGED = 'tesk-selection-changed';
