// The services of other plug-ins that the kernel itself calls, as far as it calls them. The
// kernel works without any of them (a page with only some plug-ins still starts); each one
// is used from the moment a plug-in provides it.
//
// The plug-in that provides one of these exports this same token object from its api.ts,
// typed with its full interface (which must include the members below):
//   export const I18N = KERNEL_I18N as ServiceToken<I18nService>;
import { serviceToken } from './service-token.ts';

// Plug-in translations are registered through it, and a change of locale makes the kernel
// hand the translated ('listed') contributions over again.
export interface KernelI18n {
  registerNamespace(namespace: string, tables: Record<string, Record<string, string>>): unknown;
  subscribe(listener: () => void): () => void;
}

// onCommand triggers: running the command first activates the lazy plug-in.
export interface KernelCommands {
  registerLazyActivator(commandId: string, activator: () => Promise<void>): void;
}

// onBarrier and onStartupFinished triggers, and the start-up plan.
export interface KernelCoordinator {
  awaitBarrier(name: string): Promise<unknown>;
  reachBarrier(name: string, payload?: unknown): void;
  runPlan(): unknown;
}

export const KERNEL_I18N = serviceToken<KernelI18n>('I18N@1');
export const KERNEL_SYSTEM_COMMANDS = serviceToken<KernelCommands>('SYSTEM_COMMANDS@1');
export const KERNEL_SYSTEM_COORDINATOR = serviceToken<KernelCoordinator>('SYSTEM_COORDINATOR@1');
