// The one line format of log entries: short ("[plug-in] message") for the console, long
// (with time and level) for the copied logs.
import { LogLevel, type LogEntry } from './api.ts';

export function levelName(level: number): string {
  switch (level) {
    case LogLevel.DEBUG:
      return 'DEBUG';
    case LogLevel.INFO:
      return 'INFO';
    case LogLevel.WARN:
      return 'WARN';
    case LogLevel.ERROR:
      return 'ERROR';
    default:
      return 'LOG';
  }
}

function paramText(param: unknown): string {
  if (typeof param === 'string') return param;
  try {
    return JSON.stringify(param) ?? String(param);
  } catch {
    return '[unserializable]';
  }
}

export function formatLogEntry(entry: LogEntry, short: boolean): string {
  let line = short
    ? `[${entry.pluginName}] ${entry.message}`
    : `${entry.timestamp} [${entry.levelStr.toUpperCase()}] [${entry.pluginName}] ${entry.message}`;
  if (entry.params && entry.params.length > 0) line += ` ${entry.params.map(paramText).join(' ')}`;
  if (entry.error) {
    line += `\n  Error: ${entry.error.name ? `(${entry.error.name}) ` : ''}${entry.error.message}`;
    if (entry.error.stack) line += `\n  Stack:\n    ${entry.error.stack.replace(/\n/g, '\n    ')}`;
  }
  return line;
}
