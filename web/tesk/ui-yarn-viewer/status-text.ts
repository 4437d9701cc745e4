// The status line's text: a translated key with its parameters (nested keys translated
// first, numbers with fixed digits), a plain text, or a chart problem's text; a detail is
// joined with the with-detail key. Pure over a translate function.
import type { StatusEntry, StatusParam } from '../sim-orchestration/api.ts';

export type ViewerStatus = (StatusEntry & { detail?: StatusEntry }) | { text: string } | { unknittable: string };

// The status when part of the view's program did not load, after its retries.
export const MODULE_FAILED_KEY = 'tesk_yarn_viewer.status.code_failed';
// The status when Settle is pressed before the view has started.
export const SETTLE_NOT_STARTED_KEY = 'tesk_yarn_viewer.status.settle_not_started';

export type Translate = (key: string, params?: Record<string, string | number>) => string;

function param(value: StatusParam, t: Translate): string | number {
  if (typeof value === 'string' || typeof value === 'number') return value;
  if ('number' in value) return value.number.toFixed(value.digits);
  return entryText(value, t);
}

function entryText(entry: StatusEntry, t: Translate): string {
  const params: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(entry.params ?? {})) params[name] = param(value, t);
  return t(entry.key, params);
}

export function statusText(status: ViewerStatus, t: Translate): string {
  if ('text' in status) return status.text;
  if ('unknittable' in status) return t('tesk_yarn_viewer.status.unknittable', { reason: status.unknittable });
  const main = entryText(status, t);
  if (!status.detail) return main;
  return t('tesk_yarn_viewer.status.with_detail', { status: main, detail: entryText(status.detail, t) });
}
