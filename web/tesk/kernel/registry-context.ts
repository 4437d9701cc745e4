// The component context under which the root element hands the registry to every custom
// element below it (elements take it as their `registry` property, subscribed).
import { createContext } from '@lit/context';
import type { ServiceRegistry } from './manifest.ts';

export const registryContext = createContext<ServiceRegistry | undefined>('service-registry');
