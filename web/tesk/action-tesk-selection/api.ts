// @tesk/action-tesk-selection provides no service and declares nothing for others: its
// commands follow the canvas's selection through SELECTION_CHANGED of system-events.
export {};
