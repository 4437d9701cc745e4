// What other folders may use of the tracker commands: the panel's operations they call.
export { PROPERTIES_PANEL_TAG, type TrackerAxis, type TrackerPanel } from './tracker-commands.ts';
