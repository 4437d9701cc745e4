// The API-client plug-in: the base address is the system configuration's apiBaseUrl when that
// service exists, else the page data's; in this build both are empty.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { serviceToken } from '../kernel/service-token.ts';
import { pageData } from '../native-shell/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { SYSTEM_API_CLIENT } from './api.ts';
import { ApiClientImpl, apiBaseUrl } from './api-client.ts';

const SYSTEM_CONFIG = serviceToken<{ getState(): { apiBaseUrl?: string } }>('SYSTEM_CONFIG@1');

export default class SystemApiClientPlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const client = new ApiClientImpl({
      baseUrl: () => apiBaseUrl(registry.tryConsume(SYSTEM_CONFIG)?.getState().apiBaseUrl ?? pageData()?.apiBaseUrl),
      fetch: (url, init) => fetch(url, init),
      bus: registry.consume(EVENTS),
      warn: (message) => logger.warn(message),
    });
    client.requestInterceptors.push((init) => {
      init.headers['X-Requested-With'] = 'XMLHttpRequest';
    });
    registry.provide(SYSTEM_API_CLIENT, () => client);
    logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.unprovide(SYSTEM_API_CLIENT);
  }
}
