// The web API client: JSON over fetch with a time-out, request and response interceptors and
// bus events. Credentials (cookies) go only to the page's own origin. With no base address it
// refuses every request without sending it.
import type { EventBus } from '../system-events/api.ts';
import {
  API_REQUEST_ERROR,
  API_REQUEST_START,
  API_REQUEST_SUCCESS,
  type ApiClient,
  type ApiError,
  type RequestOptions,
} from './api.ts';

export const API_TIMEOUT_MS = 30000;

export type RequestInterceptor = (init: RequestInit & { headers: Record<string, string> }) => void;
export type ResponseInterceptor = (response: Response) => Response;

export interface ApiClientDeps {
  baseUrl: () => string;
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  bus: EventBus;
  warn(message: string): void;
}

const isApiError = (value: unknown): value is ApiError =>
  typeof value === 'object' && value !== null && typeof (value as { code?: unknown }).code === 'string';

export class ApiClientImpl implements ApiClient {
  readonly requestInterceptors: RequestInterceptor[] = [];
  readonly responseInterceptors: ResponseInterceptor[] = [];

  constructor(private readonly deps: ApiClientDeps) {}

  get<T>(path: string, options?: RequestOptions): Promise<T> {
    return this.request('GET', path, undefined, options);
  }

  post<T>(path: string, body?: unknown, options?: RequestOptions): Promise<T> {
    return this.request('POST', path, body, options);
  }

  put<T>(path: string, body?: unknown, options?: RequestOptions): Promise<T> {
    return this.request('PUT', path, body, options);
  }

  delete<T>(path: string, options?: RequestOptions): Promise<T> {
    return this.request('DELETE', path, undefined, options);
  }

  upload<T>(path: string, file: Blob, options: RequestOptions = {}): Promise<T> {
    const form = new FormData();
    form.append('file', file);
    const extra = options.headers?.['X-Additional-Data'];
    if (extra !== undefined) {
      try {
        for (const [name, value] of Object.entries(JSON.parse(extra) as Record<string, unknown>))
          form.append(name, String(value));
      } catch {
        this.deps.warn('Failed to parse additional upload data');
      }
    }
    return this.request('POST', path, form, options);
  }

  async request<T>(method: string, path: string, body: unknown, options: RequestOptions = {}): Promise<T> {
    const base = this.deps.baseUrl();
    this.deps.bus.publish(API_REQUEST_START, { method, path });
    if (!base) {
      return this.fail(method, path, {
        code: 'UNAVAILABLE',
        message: 'The web service is not available in this build',
        status: 0,
      });
    }
    const url = `${base}${path}`;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), options.timeout ?? API_TIMEOUT_MS);
    try {
      const isForm = typeof FormData !== 'undefined' && body instanceof FormData;
      const headers: Record<string, string> = {
        ...(isForm ? {} : { 'Content-Type': 'application/json' }),
        ...options.headers,
      };
      const init: RequestInit & { headers: Record<string, string> } = {
        method,
        headers,
        credentials: 'same-origin',
        signal: options.signal ?? controller.signal,
      };
      if (body !== undefined) init.body = isForm ? (body as FormData) : JSON.stringify(body);
      for (const intercept of this.requestInterceptors) intercept(init);
      let response = await this.deps.fetch(url, init);
      for (const intercept of this.responseInterceptors) response = intercept(response);
      const isJson = (response.headers.get('content-type') ?? '').includes('application/json');
      if (!response.ok) {
        const failure = await readFailure(response);
        return this.fail(method, path, failure);
      }
      const result = (isJson ? await response.json() : await response.text()) as T;
      this.deps.bus.publish(API_REQUEST_SUCCESS, { method, path, status: response.status });
      return result;
    } catch (error) {
      if (isApiError(error)) throw error;
      const aborted = error instanceof Error && error.name === 'AbortError';
      return this.fail(
        method,
        path,
        aborted
          ? { code: 'TIMEOUT', message: 'Request timed out', status: 0 }
          : {
              code: 'NETWORK_ERROR',
              message: error instanceof Error && error.message ? error.message : 'Network request failed',
              status: 0,
            },
      );
    } finally {
      clearTimeout(timer);
    }
  }

  private fail(method: string, path: string, error: ApiError): never {
    this.deps.bus.publish(API_REQUEST_ERROR, { method, path, error });
    throw error;
  }
}

async function readFailure(response: Response): Promise<ApiError> {
  const fallback = `Request failed with status ${response.status}`;
  const text = await response.text().catch(() => '');
  try {
    const json = JSON.parse(text) as { code?: unknown; message?: unknown; error?: unknown; details?: unknown };
    const message =
      typeof json.message === 'string' ? json.message : typeof json.error === 'string' ? json.error : fallback;
    return {
      code: typeof json.code === 'string' ? json.code : 'API_ERROR',
      message,
      status: response.status,
      details: json.details,
    };
  } catch {
    return { code: 'API_ERROR', message: text || fallback, status: response.status };
  }
}

// The configured base address without trailing slashes; empty when none is set.
export function apiBaseUrl(configured: string | undefined): string {
  return (configured ?? '').trim().replace(/\/+$/, '');
}
