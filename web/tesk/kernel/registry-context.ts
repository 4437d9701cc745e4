// The component context under which the root element hands the registry to every custom
// element below it (elements take it as their `registry` property, subscribed).
import { ContextConsumer, createContext } from '@lit/context';
import type { ReactiveElement } from 'lit';
import type { ServiceRegistry } from './manifest.ts';

export const registryContext = createContext<ServiceRegistry | undefined>('service-registry');

// Keeps an element's `registry` property on the registry of the root element above it,
// following a new one when the root hands it down.
export function consumeRegistry(host: ReactiveElement & { registry: ServiceRegistry | undefined }): void {
  new ContextConsumer(host, {
    context: registryContext,
    subscribe: true,
    callback: (registry) => {
      host.registry = registry;
    },
  });
}
