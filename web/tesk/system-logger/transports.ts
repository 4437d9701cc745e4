// Where log entries go: the page console, and a memory ring of the newest entries for the
// "Copy Logs" command.
import { LogLevel, type LogEntry } from './api.ts';
import { formatLogEntry } from './log-format.ts';

export const MEMORY_LOG_CAPACITY = 1000;

export interface LogTransport {
  // Named explicitly: class names do not survive minification.
  readonly name: string;
  log(entry: LogEntry): void;
  destroy(): void;
}

export type LogConsole = Pick<Console, 'debug' | 'log' | 'warn' | 'error'>;

export class ConsoleTransport implements LogTransport {
  readonly name = 'ConsoleTransport';

  constructor(
    private readonly minLevel: number,
    private readonly short: boolean,
    private readonly out: LogConsole = console,
  ) {}

  log(entry: LogEntry): void {
    if (entry.level < this.minLevel) return;
    const line = formatLogEntry(entry, this.short);
    switch (entry.level) {
      case LogLevel.DEBUG:
        this.out.debug(line);
        break;
      case LogLevel.WARN:
        this.out.warn(line);
        break;
      case LogLevel.ERROR:
        this.out.error(line);
        break;
      default:
        this.out.log(line);
    }
  }

  destroy(): void {}
}

export class MemoryTransport implements LogTransport {
  readonly name = 'MemoryTransport';
  private buffer: LogEntry[] = [];

  constructor(
    private readonly minLevel: number,
    private readonly capacity: number = MEMORY_LOG_CAPACITY,
  ) {}

  log(entry: LogEntry): void {
    if (entry.level < this.minLevel) return;
    this.buffer.push(entry);
    if (this.buffer.length > this.capacity) this.buffer = this.buffer.slice(-this.capacity);
  }

  entries(): LogEntry[] {
    return [...this.buffer];
  }

  clear(): void {
    this.buffer = [];
  }

  destroy(): void {
    this.buffer = [];
  }
}
