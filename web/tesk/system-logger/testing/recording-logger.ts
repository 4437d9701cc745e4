// A plug-in logger for tests that keeps every line as "<level>: <message>".
import type { PluginLogger } from '../api.ts';

export interface RecordingLogger extends PluginLogger {
  lines: string[];
  errors: unknown[];
}

export function recordingLogger(): RecordingLogger {
  const lines: string[] = [];
  const errors: unknown[] = [];
  return {
    lines,
    errors,
    debug: (message) => void lines.push(`debug: ${message}`),
    log: (message) => void lines.push(`log: ${message}`),
    warn: (message) => void lines.push(`warn: ${message}`),
    error: (message, error) => {
      lines.push(`error: ${message}`);
      errors.push(error);
    },
    isEnabled: () => true,
    exists(value) {
      if (!value) throw new Error('expected a value');
    },
  };
}
