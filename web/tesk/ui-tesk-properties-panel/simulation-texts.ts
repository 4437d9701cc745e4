// English texts of the simulation notice and tab.
export const SIMULATION_TEXTS_EN: Record<string, string> = {};
