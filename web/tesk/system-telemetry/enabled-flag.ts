// Whether the page's settings switch telemetry on or off: the first of the known keys that
// holds a deciding value wins.
export const TELEMETRY_FLAG_KEYS = Object.freeze([
  'morvale.telemetry.enabled',
  'telemetry.enabled',
  'pv.telemetry.enabled',
]);

export type FlagDecision = { enabled: boolean; key: string } | null;

export function telemetryFlag(get: (key: string) => string | null): FlagDecision {
  for (const key of TELEMETRY_FLAG_KEYS) {
    const value = get(key);
    if (value === 'false' || value === '0') return { enabled: false, key };
    if (value === 'true' || value === '1') return { enabled: true, key };
  }
  return null;
}
