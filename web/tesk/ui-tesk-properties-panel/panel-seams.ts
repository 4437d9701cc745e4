// How the properties panel's frame and the tab contents it hosts talk to each other.
//
// The frame (`tesk-properties-panel`) owns the tab strip, the drawer, the one shared colour
// picker and the colour-catalogue routing. Each tab's content is its own element that takes
// the registry from the root's context like every other element, follows the services it
// reads, and asks the frame for the shared picker or the catalogue through the two bubbling,
// composed events below. The row tracker's state outlives its tab, so it sits in a controller
// the frame holds and forwards the tracker commands to.

export const PANEL_TAG = 'tesk-properties-panel';

export const PANEL_TAB_IDS = ['charting', 'operations', 'tracker', 'simulation', 'info'] as const;
export type PanelTabId = (typeof PANEL_TAB_IDS)[number];

/** Tags of the tab contents the frame renders; the charting tab also holds the stitch palette. */
export const STITCH_PALETTE_TAG = 'tesk-stitch-palette';
export const OPERATIONS_TAB_TAG = 'tesk-panel-operations';
export const TRACKER_TAB_TAG = 'tesk-panel-tracker';
export const SIMULATION_TAB_TAG = 'tesk-panel-simulation';
export const INFO_TAB_TAG = 'tesk-panel-info';

/** Where a colour from the shared picker goes. */
export type PickerTarget = 'active' | 'recolor' | 'fill' | 'replace';
/** Where a colour chosen in the colour catalogue goes. */
export type CatalogTarget = 'active' | 'fill' | 'replace';

/** A tab content asks the frame to open the shared picker for one of its own colours. */
export const PANEL_PICKER_REQUEST = 'tesk-panel-picker-request';
export interface PanelPickerRequest {
  readonly target: 'fill' | 'replace';
  readonly anchor: HTMLElement;
  /** The colour the picker starts at ("#rrggbb"; anything else starts it at "#000000"). */
  readonly color: string;
  /** Every colour the user picks while the picker is open. */
  onInput(color: string): void;
}

/** A tab content opens the colour catalogue; a colour chosen there comes back through onColor. */
export const PANEL_CATALOG_REQUEST = 'tesk-panel-catalog-request';
export interface PanelCatalogRequest {
  readonly target: CatalogTarget;
  /** Called for fill and replace targets with the chosen "#rrggbb"; the opener reopens its popover. */
  onColor?(color: string): void;
  /** Called when the catalogue closes without a choice, so the opener can reopen its popover. */
  onClose?(): void;
}

export function requestPanelPicker(from: HTMLElement, request: PanelPickerRequest): void {
  from.dispatchEvent(new CustomEvent(PANEL_PICKER_REQUEST, { detail: request, bubbles: true, composed: true }));
}

export function requestPanelCatalog(from: HTMLElement, request: PanelCatalogRequest): void {
  from.dispatchEvent(new CustomEvent(PANEL_CATALOG_REQUEST, { detail: request, bubbles: true, composed: true }));
}

export type TrackerAxis = 'row' | 'group' | 'stitch';
export type TrackerDirection = 1 | -1;

/** The row tracker's state and keys, alive while the panel is, whichever tab is open. */
export interface PanelTracker {
  setTrackerEnabled(enabled: boolean): void;
  trackerStep(axis: TrackerAxis, dir: TrackerDirection): void;
  trackerReset(): void;
  /** The frame calls these as the panel connects, syncs the chart and changes tab. */
  connect(): void;
  disconnect(): void;
  clampToChart(): void;
  tabChanged(trackerTabOpen: boolean): void;
}

/** The row a clicked control sits in (a yarn row, the palette, a colour choice): popovers open
 *  beside the whole row, so they never cover the row they were opened from. */
export function rowOf(event: Event): HTMLElement {
  const control = event.currentTarget as HTMLElement;
  return control.closest<HTMLElement>('.yarn, .palette, .choice') ?? control;
}
