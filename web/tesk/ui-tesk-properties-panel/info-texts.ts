// English texts of the info tab and display settings.
export const INFO_TEXTS_EN: Record<string, string> = {};
