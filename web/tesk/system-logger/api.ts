// LOGGER@1: one logger per plug-in, tagged with the plug-in's manifest name.
import { serviceToken } from '../kernel/service-token.ts';

export const LogLevel = Object.freeze({ DEBUG: 1, INFO: 2, WARN: 3, ERROR: 4 } as const);
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

export interface LoggedError {
  readonly name?: string;
  readonly message: string;
  readonly stack?: string;
}

export interface LogEntry {
  readonly timestamp: string;
  readonly level: number;
  readonly levelStr: string;
  readonly pluginName: string;
  readonly message: string;
  readonly params?: readonly unknown[];
  readonly error?: LoggedError;
}

export interface PluginLogger {
  debug(message: string, ...params: unknown[]): void;
  log(message: string, ...params: unknown[]): void;
  warn(message: string, ...params: unknown[]): void;
  error(message: string, error?: unknown, ...params: unknown[]): void;
  isEnabled(level: number): boolean;
  // Logs and throws when the value is falsy.
  exists<T>(value: T): asserts value;
}

export interface LoggerService {
  getLogger(pluginName: string): PluginLogger;
  getAllLogs(): LogEntry[];
  getFormattedLogs(): string;
  clearLogs(): void;
  shutdown(): void;
}

export const LOGGER = serviceToken<LoggerService>('LOGGER@1');
