// The texts of the key's summary and gauge lines, and the gauge's row aspect.
import { gaugeDisplaySpan, isBriocheMode, isRightSideRow, physicalChartSize } from '../chart-model/api.ts';
import type { ExportChart } from './render-model-types.ts';

/** An integer as it is; anything else with at most two decimals, trailing zeros dropped. */
export function formatGaugeNumber(value: number): string {
  if (Number.isInteger(value)) return String(value);
  return value.toFixed(2).replace(/0+$/, '').replace(/\.$/, '');
}

export function gaugeRowAspect(chart: Pick<ExportChart, 'gauge'>): number {
  return chart.gauge.stitchesPerUnit / chart.gauge.rowsPerUnit;
}

const ROUND_FORM_NAMES: Readonly<Record<string, string>> = { flat: 'Flat (doily)', hat: 'Hat', tube: 'Tube' };

export function constructionText(chart: Pick<ExportChart, 'knittingMode' | 'roundForm'>): string {
  if (chart.knittingMode === 'round') {
    const form = chart.roundForm === null ? undefined : ROUND_FORM_NAMES[chart.roundForm];
    if (form === undefined) throw new Error('round export requires a valid round form');
    return `In the round · ${form}`;
  }
  if (chart.roundForm !== null && chart.roundForm !== undefined) {
    throw new Error('flat-knitted export carries a round form');
  }
  const kind = isBriocheMode(chart.knittingMode) ? 'Brioche' : 'Flat';
  return `${kind}, ${isRightSideRow(chart.knittingMode, 0) ? 'RS first' : 'WS first'}`;
}

/** The widest row after repeat expansion. */
export function physicalStitchCount(chart: ExportChart): number {
  return physicalChartSize(chart).maxWidth;
}

export function summaryText(chart: ExportChart): string {
  return `${physicalStitchCount(chart)} sts × ${chart.numRows} rows · ${constructionText(chart)}`;
}

export function gaugeText(chart: ExportChart): string {
  const { stitchesPerUnit: spu, rowsPerUnit: rpu, unit } = chart.gauge;
  if (!(spu > 0 && rpu > 0)) return 'Gauge not set';
  const span = gaugeDisplaySpan(unit);
  const f = formatGaugeNumber;
  const size = `${f(physicalStitchCount(chart) / spu)} × ${f(chart.numRows / rpu)} ${unit}`;
  return `${size} at ${f(spu * span)} sts / ${f(rpu * span)} rows${unit === 'cm' ? ' per 10 cm' : ''}`;
}
