// English texts of the frame, the charting tab, the colour picker and the yarn editor.
export const FRAME_TEXTS_EN: Record<string, string> = {};
