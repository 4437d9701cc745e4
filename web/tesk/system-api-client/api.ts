// SYSTEM_API_CLIENT@1: JSON requests to the maker's web service. No plug-in of this
// application calls it. Without a web-service address (this build) every request fails at
// once with the code "UNAVAILABLE" and nothing is sent.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export interface RequestOptions {
  headers?: Record<string, string>;
  signal?: AbortSignal;
  timeout?: number;
}

export interface ApiError {
  code: string;
  message: string;
  status: number;
  details?: unknown;
}

export interface ApiClient {
  get<T = unknown>(path: string, options?: RequestOptions): Promise<T>;
  post<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T>;
  put<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T>;
  delete<T = unknown>(path: string, options?: RequestOptions): Promise<T>;
  upload<T = unknown>(path: string, file: Blob, options?: RequestOptions): Promise<T>;
}

export const SYSTEM_API_CLIENT = serviceToken<ApiClient>('SYSTEM_API_CLIENT@1');

export const API_REQUEST_START = topic<{ method: string; path: string }>('api:request:start');
export const API_REQUEST_SUCCESS = topic<{ method: string; path: string; status: number }>('api:request:success');
export const API_REQUEST_ERROR = topic<{ method: string; path: string; error: ApiError }>('api:request:error');
