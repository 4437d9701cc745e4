// The feedback request: where it goes, the address check, and one POST that settles as
// "success" or "error" within the API client's time-out. The maker's web service is the page
// data's, else the build's default; with neither nothing is sent (never the page's own origin).
import { buildSettings } from '../build-settings.ts';
import { pageData } from '../native-shell/api.ts';

type PageGlobal = Parameters<typeof pageData>[0];

export const FEEDBACK_TIMEOUT_MS = 30_000;
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidEmail(text: string): boolean {
  return EMAIL.test(text.trim());
}

/** The origin of the maker's web service for this page, or "" when there is none. */
export function feedbackOrigin(
  page: PageGlobal = globalThis as PageGlobal,
  defaultOrigin: string = buildSettings.defaultApiOrigin ?? '',
): string {
  const base = pageData(page)?.apiBaseUrl;
  if (typeof base === 'string' && base !== '') return base.replace(/\/api\/?$/, '');
  return defaultOrigin;
}

export interface FeedbackFields {
  subject: string;
  body: string;
  email: string;
}

export interface FeedbackTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export type FeedbackOutcome = 'success' | 'error';

/** Posts the fields as typed (members in this order, with app "tesk"); any 2xx is success,
 *  anything else, no answer, or no answer in time is an error. Never rejects. */
export async function sendFeedback(
  origin: string,
  fields: FeedbackFields,
  fetchFn: typeof fetch = fetch,
  timers: FeedbackTimers = globalThis as unknown as FeedbackTimers,
): Promise<FeedbackOutcome> {
  if (origin === '') return 'error';
  const abort = new AbortController();
  const timer = timers.setTimeout(() => abort.abort(), FEEDBACK_TIMEOUT_MS);
  try {
    const response = await fetchFn(`${origin}/api/feedback`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ subject: fields.subject, body: fields.body, email: fields.email, app: 'tesk' }),
      signal: abort.signal,
    });
    return response.status >= 200 && response.status <= 299 ? 'success' : 'error';
  } catch {
    return 'error';
  } finally {
    timers.clearTimeout(timer);
  }
}
