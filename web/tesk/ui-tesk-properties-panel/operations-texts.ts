// English texts of the operations tab.
export const OPERATIONS_TEXTS_EN: Record<string, string> = {};
