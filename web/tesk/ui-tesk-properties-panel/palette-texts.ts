// English texts of the stitch palette and the cable builder.
export const PALETTE_TEXTS_EN: Record<string, string> = {};
