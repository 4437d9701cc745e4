// English texts of the row tracker.
export const TRACKER_TEXTS_EN: Record<string, string> = {};
