// A 30 x 40 chart of cables and lace, the desktop settle's yardstick (the desktop test and
// bench/sim-run settle it in the app and in a browser): plain rows between rows of a 2/2 left
// cross between purls with a yarn over and a k2tog beside it, and rows of the lace alone.
const CABLE_AND_LACE = 'k p 2/2_LC > > > p yo k2tog k';
const LACE_ALONE = 'k p k k k k p yo k2tog k';

/** The chart's rows in the problems tests' notation, row 0 first. */
export function cableLaceRows(): string[] {
  const times = (motif: string) => Array.from({ length: 3 }, () => motif).join(' ');
  return Array.from({ length: 40 }, (_, r) =>
    r % 2 === 0 ? times('k k k k k k k k k k') : times(r % 4 === 1 ? CABLE_AND_LACE : LACE_ALONE),
  );
}
