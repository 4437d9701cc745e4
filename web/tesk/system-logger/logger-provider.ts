// The logger service: a console and a memory transport at the page's fixed global level
// (INFO), and one cached logger per plug-in name.
import { LogLevel, type LogEntry, type LoggedError, type LoggerService, type PluginLogger } from './api.ts';
import { formatLogEntry, levelName } from './log-format.ts';
import { ConsoleTransport, MemoryTransport, type LogConsole, type LogTransport } from './transports.ts';

export const INTERNAL_LOGGER_NAME = '@pv/system-logger-provider';

export interface LoggerOptions {
  console?: LogConsole;
  // The page clock, in epoch milliseconds.
  now?: () => number;
}

function copyError(value: unknown): LoggedError {
  if (typeof value === 'object' && value !== null) {
    const { name, message, stack } = value as { name?: unknown; message?: unknown; stack?: unknown };
    return Object.freeze({
      ...(typeof name === 'string' ? { name } : {}),
      message: typeof message === 'string' ? message : String(value),
      ...(typeof stack === 'string' ? { stack } : {}),
    });
  }
  return Object.freeze({ message: String(value) });
}

class TaggedLogger implements PluginLogger {
  private readonly transports: readonly LogTransport[];

  constructor(
    private readonly pluginName: string,
    transports: readonly LogTransport[],
    private readonly globalLevel: () => number,
    private readonly now: () => number,
    private readonly out: LogConsole,
  ) {
    this.transports = Object.freeze([...transports]);
  }

  debug(message: string, ...params: unknown[]): void {
    this.write(LogLevel.DEBUG, message, params);
  }

  log(message: string, ...params: unknown[]): void {
    this.write(LogLevel.INFO, message, params);
  }

  warn(message: string, ...params: unknown[]): void {
    this.write(LogLevel.WARN, message, params);
  }

  error(message: string, error?: unknown, ...params: unknown[]): void {
    this.write(LogLevel.ERROR, message, params, error);
  }

  isEnabled(level: number): boolean {
    return level >= this.globalLevel();
  }

  exists<T>(value: T): asserts value {
    if (value) return;
    const text = `Expected object to exist, but it was ${String(value)}`;
    this.error(text);
    throw new Error(text);
  }

  private write(level: number, message: string, params: unknown[], error?: unknown): void {
    if (level < this.globalLevel()) return;
    const entry: LogEntry = Object.freeze({
      timestamp: new Date(this.now()).toISOString(),
      level,
      levelStr: levelName(level),
      pluginName: this.pluginName,
      message,
      ...(params.length > 0 ? { params: Object.freeze([...params]) } : {}),
      ...(error !== undefined ? { error: copyError(error) } : {}),
    });
    for (const transport of this.transports) {
      try {
        transport.log(entry);
      } catch (failure) {
        this.out.error(
          `[SYSTEM-LOGGER-ERROR] Transport failed for plugin "${this.pluginName}". Transport: ${transport.name}`,
          failure,
        );
      }
    }
  }
}

export class LoggerProvider implements LoggerService {
  private readonly globalLevel: number = LogLevel.INFO;
  private readonly shortConsoleFormat = true;
  private transports: LogTransport[] = [];
  private memory: MemoryTransport | null = null;
  private readonly loggers = new Map<string, PluginLogger>();
  private readonly internal: PluginLogger;
  private readonly now: () => number;
  private readonly out: LogConsole;

  constructor(options: LoggerOptions = {}) {
    this.out = options.console ?? console;
    this.now = options.now ?? Date.now;
    this.internal = this.makeLogger(INTERNAL_LOGGER_NAME, [
      new ConsoleTransport(this.globalLevel, this.shortConsoleFormat, this.out),
    ]);
    this.internal.log(`Initializing... Global LogLevel: ${levelName(this.globalLevel)}`);
    this.setUpTransports();
    this.internal.log(`Initialized with ${this.transports.length} transport(s)`);
  }

  getLogger(pluginName: string): PluginLogger {
    const cached = this.loggers.get(pluginName);
    if (cached) {
      this.internal.debug(`Returning cached logger for: ${pluginName}`);
      return cached;
    }
    this.internal.debug(`Creating new logger for: ${pluginName}`);
    const logger = this.makeLogger(pluginName, this.transports);
    this.loggers.set(pluginName, logger);
    return logger;
  }

  getAllLogs(): LogEntry[] {
    return this.memory ? this.memory.entries() : [];
  }

  getFormattedLogs(): string {
    return this.getAllLogs()
      .map((entry) => formatLogEntry(entry, false))
      .join('\n');
  }

  clearLogs(): void {
    this.memory?.clear();
  }

  shutdown(): void {
    this.internal.log('Shutting down all transports...');
    for (const transport of this.transports) transport.destroy();
    this.transports = [];
    this.memory = null;
    this.internal.log('All transports shut down.');
  }

  private setUpTransports(): void {
    for (const transport of this.transports) transport.destroy();
    this.memory = new MemoryTransport(this.globalLevel);
    this.transports = [new ConsoleTransport(this.globalLevel, this.shortConsoleFormat, this.out), this.memory];
    this.internal.debug('ConsoleTransport and MemoryTransport active.');
  }

  private makeLogger(name: string, transports: readonly LogTransport[]): PluginLogger {
    return new TaggedLogger(name, transports, () => this.globalLevel, this.now, this.out);
  }
}
