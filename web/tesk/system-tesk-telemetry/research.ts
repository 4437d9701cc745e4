// The chart's telemetry: its context (locale, mode, size; never content), and the research
// snapshot of the serialized chart, which is taken only when a web service is configured to
// receive telemetry. With the web-service address empty (this build) the chart never leaves
// the page, not even into the telemetry queue.
import { TELEMETRY_BATCH_PATH } from '../system-telemetry/api.ts';

export const RESEARCH_CAP = 262144;

/** The telemetry endpoint, or null unless the page data names an absolute http(s) service. */
export function telemetryEndpoint(apiBaseUrl: string | undefined): string | null {
  const origin = (apiBaseUrl ?? '').replace(/\/api\/?$/, '');
  try {
    const url = new URL(origin);
    return url.protocol === 'https:' || url.protocol === 'http:' ? `${url.origin}${TELEMETRY_BATCH_PATH}` : null;
  } catch {
    return null;
  }
}

export interface ChartSummarySource {
  readonly knittingMode: string;
  readonly roundForm: string | null;
  readonly numRows: number;
  readonly numStitches: number;
  readonly yarns: readonly unknown[];
  readonly gauge: { unit: string };
  serialize(): unknown;
}

/** "mac", "windows", "ios", "android" or "web"; the Linux desktop page is "linux". */
export function platformOf(mobileTarget: string | undefined): string {
  if (mobileTarget === 'desktop-macos') return 'mac';
  if (mobileTarget === 'desktop-windows') return 'windows';
  if (mobileTarget === 'desktop-linux') return 'linux';
  if (mobileTarget?.endsWith('-ios')) return 'ios';
  if (mobileTarget?.endsWith('-android')) return 'android';
  return 'web';
}

export function teskContext(chart: ChartSummarySource, locale: string, platform: string, device: string) {
  return {
    locale,
    knittingMode: chart.knittingMode,
    roundForm: chart.roundForm,
    platform,
    device,
    chartSummary: {
      rows: chart.numRows,
      cols: chart.numStitches,
      yarns: chart.yarns.length,
      gaugeUnit: chart.gauge.unit,
    },
  };
}

function withoutMeta(form: unknown): string {
  if (typeof form !== 'object' || form === null) return JSON.stringify(form);
  const { meta: _meta, ...rest } = form as Record<string, unknown>;
  return JSON.stringify(rest);
}

/** Takes a research snapshot at each design commit: skipped when unchanged since the last one
 *  sent, or longer than the cap. */
export class ResearchSnapshots {
  private last: string | null = null;

  constructor(
    private readonly chart: Pick<ChartSummarySource, 'serialize'>,
    private readonly track: (type: string, data: unknown) => void,
    private readonly warn: (message: string) => void,
  ) {}

  take(): void {
    const form = this.chart.serialize();
    const key = withoutMeta(form);
    if (key === this.last) return;
    const length = JSON.stringify(form).length;
    if (length > RESEARCH_CAP) {
      this.warn(`research snapshot ${length}B exceeds ${RESEARCH_CAP}B cap; skipping`);
      return;
    }
    this.last = key;
    this.track('research', form);
  }
}
