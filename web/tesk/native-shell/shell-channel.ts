// The one adapter between the page and the desktop shell's command channel. The host layer
// injects its binding (host/src/binding.js) into the top frame at document start, before the
// start page's own script runs, as a frozen global with `invoke(command, args, options)` and
// `listen(event, handler)`; its handlers receive {event, payload}. Everything else in the page
// reaches the shell through this file.
//
// Keep SHELL_BINDING_GLOBAL in step with the start page (index.html tests for the same name
// to set `mobileTarget`) and with the host's binding script.
import type { ShellInvoke, ShellInvokeOptions } from '../app-storage/api.ts';
import { isDesktopShell, type PageGlobal } from './page-data.ts';

export const SHELL_BINDING_GLOBAL = '__TESK_HOST__';
export const SHELL_NAME = 'tesk-host';

export interface ShellEventMessage {
  event: string;
  payload: unknown;
}

export interface ShellBinding {
  invoke(command: string, args?: unknown, options?: ShellInvokeOptions): Promise<unknown>;
  // Returns (or resolves) the function that stops listening.
  listen(event: string, handler: (message: ShellEventMessage) => void): Promise<() => void> | (() => void);
}

type ShellPage = PageGlobal & { [SHELL_BINDING_GLOBAL]?: ShellBinding };

function shellBinding(page: ShellPage, caller: string): ShellBinding {
  if (!isDesktopShell(page)) throw new Error(`native-shell: ${caller} outside a ${SHELL_NAME} desktop app`);
  const binding = page[SHELL_BINDING_GLOBAL];
  if (!binding || typeof binding.invoke !== 'function' || typeof binding.listen !== 'function') {
    throw new Error(`native-shell: the desktop shell did not provide its command binding ${SHELL_BINDING_GLOBAL}`);
  }
  return binding;
}

export async function nativeInvoke(page: PageGlobal = globalThis as PageGlobal): Promise<ShellInvoke> {
  const binding = shellBinding(page, 'nativeInvoke');
  return (command, args, options) => binding.invoke(command, args, options);
}

export async function listenToShell(
  event: string,
  handler: (payload: unknown) => void,
  page: PageGlobal = globalThis as PageGlobal,
  caller = 'listenToShell',
): Promise<() => void> {
  const binding = shellBinding(page, caller);
  return await binding.listen(event, (message) => handler(message.payload));
}
