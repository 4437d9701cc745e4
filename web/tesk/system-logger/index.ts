// The logger plug-in: provides LOGGER@1. It requires nothing, so it is activated before every
// plug-in that logs; its own lines go straight to the console because the service it
// provides does not exist yet.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER } from './api.ts';
import { LoggerProvider } from './logger-provider.ts';

export default class SystemLoggerPlugin implements Plugin {
  private provider: LoggerProvider | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const say = (text: string) => console.log(`[${this.context.manifest.name}] ${text}`);
    say('Activating...');
    try {
      const provider = new LoggerProvider();
      this.context.registry.provide(LOGGER, () => provider);
      this.provider = provider;
      say('Activated and LoggerServiceService provided.');
    } catch (error) {
      // Plug-ins that require LOGGER@1 then fail in the kernel, which names them.
      console.error(`[${this.context.manifest.name}] Activation failed`, error);
    }
    say('activated');
  }

  deactivate(): void {
    const say = (text: string) => console.log(`[${this.context.manifest.name}] ${text}`);
    say('Deactivating...');
    this.context.registry.unprovide(LOGGER);
    this.provider?.shutdown();
    this.provider = null;
    say('deactivated');
  }
}
