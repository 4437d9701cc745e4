// Opens the gallery chart named in the page address: asks the web service for the chart's
// address, downloads the .tesk archive and opens it. With the web-service address empty (this
// build) nothing is requested and the load fails at once.
import { openFailureText } from '../system-tesk-document-lifecycle/api.ts';

export class GalleryNotFoundError extends Error {
  override readonly name = 'GalleryNotFoundError';
}

export class GalleryOpenError extends Error {
  override readonly name = 'GalleryOpenError';
}

export const NO_SERVICE_TEXT = 'The gallery service is not configured in this build';

export interface GalleryDeps {
  /** The web service's origin, "" when none is configured. */
  origin: string;
  fetch(url: string): Promise<Pick<Response, 'ok' | 'status' | 'json' | 'text' | 'blob'>>;
  openFile(file: Blob): Promise<void>;
  notify: {
    info(message: string, options: { duration: number; dismissible: boolean }): string;
    success(message: string, options: { duration: number }): string;
    error(message: string, options: { duration: number }): string;
    dismiss(id: string): void;
  };
  t(key: string, values?: Record<string, string>): string;
  logger: { log(message: string): void; error(message: string, error?: unknown): void };
  report(error: unknown, context: Record<string, unknown>): void;
  /** Removes the gallery parameter from the page address without a new history entry. */
  clearGalleryParameter(): void;
}

/** The web service origin: the page data's service address without a final "/api". */
export function webServiceOrigin(apiBaseUrl: string | undefined): string {
  return (apiBaseUrl ?? '').replace(/\/api\/?$/, '');
}

async function fetchChart(id: string, deps: GalleryDeps): Promise<Blob> {
  if (deps.origin === '') throw new Error(NO_SERVICE_TEXT);
  const answer = await deps.fetch(`${deps.origin}/api/gallery/${encodeURIComponent(id)}/project-url`);
  if (answer.status === 404) throw new GalleryNotFoundError(`Gallery chart not found: ${id}`);
  if (!answer.ok) {
    const text = await answer.text().catch(() => 'Unknown error');
    throw new Error(`Failed to get gallery project URL: ${answer.status} ${text}`);
  }
  const body = (await answer.json()) as { url?: unknown };
  const url = typeof body?.url === 'string' ? body.url : '';
  if (url === '') throw new Error('Gallery API returned empty URL');
  const download = await deps.fetch(url);
  if (!download.ok) throw new Error(`Failed to download tesk file: ${download.status}`);
  return download.blob();
}

export async function loadGalleryChart(id: string, deps: GalleryDeps): Promise<boolean> {
  const loading = deps.notify.info(deps.t('tesk_startup.gallery_loading'), { duration: 0, dismissible: false });
  try {
    const blob = await fetchChart(id, deps);
    try {
      await deps.openFile(blob);
    } catch (error) {
      throw new GalleryOpenError(`Gallery chart could not be opened: ${(error as Error)?.message ?? error}`, {
        cause: error,
      });
    }
    deps.clearGalleryParameter();
    deps.notify.dismiss(loading);
    deps.notify.success(deps.t('tesk_startup.gallery_loaded'), { duration: 3000 });
    deps.logger.log(`Gallery chart ${id} loaded successfully`);
    return true;
  } catch (error) {
    deps.notify.dismiss(loading);
    const { key, values } =
      error instanceof GalleryNotFoundError
        ? { key: 'tesk_startup.gallery_not_found' }
        : error instanceof GalleryOpenError
          ? openFailureText(error.cause)
          : { key: 'tesk_startup.gallery_failed' };
    deps.notify.error(deps.t(key, values), { duration: 5000 });
    deps.logger.error(`Gallery chart load failed: ${(error as Error)?.message ?? error}`, error);
    deps.report(error, { source: 'tesk-gallery-load', shortId: id });
    return false;
  }
}
