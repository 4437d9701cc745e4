// What the charting tab's number fields make of typed text: whole numbers and decimals read
// from the committed text, clamped into the chart's limits, and the gauge shown per inch or
// per 10 cm. Pure, so the rules are tested without a page.
import { CHART_LIMITS, type Gauge, type GaugeUnit } from '../chart-model/api.ts';

/**
 * The number a user typed, or null when the text is not one. Blank text is not zero, and
 * "Infinity" and "1e9" are numbers (the caller clamps them).
 */
export function typedNumber(text: string): number | null {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (trimmed === '') return null;
  const value = Number(trimmed);
  return Number.isNaN(value) ? null : value;
}

/** A typed whole number clamped into min..max (fractions cut toward zero), or null. */
export function typedWholeNumber(text: string, min: number, max: number): number | null {
  const value = typedNumber(text);
  if (value === null) return null;
  return Math.min(max, Math.max(min, Number.isFinite(value) ? Math.trunc(value) : value));
}

export const typedCastOn = (text: string) => typedWholeNumber(text, CHART_LIMITS.minColumns, CHART_LIMITS.maxColumns);
export const typedRowCount = (text: string) => typedWholeNumber(text, CHART_LIMITS.minRows, CHART_LIMITS.maxRows);
export const typedRepeatMultiplier = (text: string) =>
  typedWholeNumber(text, CHART_LIMITS.minMultiplier, CHART_LIMITS.maxMultiplier);
/** The repeat pen's width and height never exceed the chart's own limits. */
export const typedRepeatWidth = (text: string) =>
  typedWholeNumber(text, CHART_LIMITS.minColumns, CHART_LIMITS.maxColumns);
export const typedRepeatHeight = (text: string) => typedWholeNumber(text, CHART_LIMITS.minRows, CHART_LIMITS.maxRows);

/** Gauge fields show values per inch, or per 10 cm for a centimetre gauge. */
export const gaugeFieldFactor = (unit: GaugeUnit) => (unit === 'cm' ? 10 : 1);

export function gaugeFieldValue(perUnit: number, unit: GaugeUnit): number {
  return Math.round(perUnit * gaugeFieldFactor(unit) * 100) / 100;
}

/** The per-unit value a typed gauge field stores, clamped to the unit's range, or null. */
export function typedGaugeValue(text: string, unit: GaugeUnit): number | null {
  const value = typedNumber(text);
  if (value === null) return null;
  const scale = unit === 'cm' ? CHART_LIMITS.cmPerInch : 1;
  const min = CHART_LIMITS.minGaugePerInch / scale;
  const max = CHART_LIMITS.maxGaugePerInch / scale;
  return Math.min(max, Math.max(min, value / gaugeFieldFactor(unit)));
}

/** The chart's gauge with one field replaced by typed text, or null when the text is no number. */
export function gaugeWithTyped(gauge: Gauge, field: 'stitchesPerUnit' | 'rowsPerUnit', text: string): Gauge | null {
  const value = typedGaugeValue(text, gauge.unit);
  return value === null ? null : { ...gauge, [field]: value };
}

/** The knitted piece's size in the gauge's unit, one decimal each; null without a gauge. */
export function finishedSize(
  castOnWidth: number,
  numRows: number,
  gauge: Gauge,
  formatOneDecimal: (value: number) => string,
): { width: string; height: string } | null {
  if (!(gauge.stitchesPerUnit > 0 && gauge.rowsPerUnit > 0)) return null;
  return {
    width: formatOneDecimal(castOnWidth / gauge.stitchesPerUnit),
    height: formatOneDecimal(numRows / gauge.rowsPerUnit),
  };
}
