// The tags of page pieces that neighbours on their layer find through UI_REGISTRY@1 to measure
// them (the canvas keeps its chart clear of the toolbar and of the panel's tab strip). Declared
// here, below them all, so that pieces that know each other's tags need not import each other.
export const TOOLBAR_TAG = 'tesk-toolbar';
export const PROPERTIES_PANEL_TAG = 'tesk-properties-panel';
/** Marks the part of the properties panel (in its shadow root) that reaches over the canvas's
 *  end edge. */
export const CANVAS_OVERLAY_ATTRIBUTE = 'data-canvas-overlay';
