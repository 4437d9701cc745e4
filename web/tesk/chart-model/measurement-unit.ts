// The user's preferred measurement unit (the page setting "tesk-measurement-system") and the
// re-expression of a gauge in the other unit.
import type { Gauge, GaugeUnit } from './chart-types.ts';

export const MEASUREMENT_SETTING = 'tesk-measurement-system';

export interface UnitSettings {
  get(key: string): string | null;
}

/** The stored unit; without one "inch" for English and "cm" elsewhere. A stored value that is
 *  neither reads as the locale's unit, with a warning, so it cannot stop a start-up. */
export function preferredMeasurementUnit(
  locale: string,
  settings: UnitSettings,
  warn: (message: string) => void = (message) => console.warn(message),
): GaugeUnit {
  const stored = settings.get(MEASUREMENT_SETTING);
  if (stored === 'inch' || stored === 'cm') return stored;
  const fallback: GaugeUnit = locale === 'en' ? 'inch' : 'cm';
  if (stored !== null) warn(`Invalid ${MEASUREMENT_SETTING} value: ${stored}; using "${fallback}"`);
  return fallback;
}

const round2 = (n: number) => Math.round(n * 100) / 100;

/** The gauge in unit (both figures × 2.54 towards inch, ÷ 2.54 towards cm, to two decimals). */
export function convertGauge(gauge: Gauge, unit: GaugeUnit): Gauge {
  if (gauge.unit === unit) return gauge;
  const factor = unit === 'cm' ? 1 / 2.54 : 2.54;
  return {
    stitchesPerUnit: round2(gauge.stitchesPerUnit * factor),
    rowsPerUnit: round2(gauge.rowsPerUnit * factor),
    unit,
  };
}
