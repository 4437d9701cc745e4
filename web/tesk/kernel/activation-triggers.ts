// Activation triggers of lazy plug-ins, written as texts ("onBarrier:APP_INTERACTIVE") or
// objects, normalised to one object form.
import type { ActivationTrigger } from './manifest.ts';

export type NormalizedTrigger =
  | { type: 'onBarrier'; name: string }
  | { type: 'onStartupFinished' }
  | { type: 'onCommand'; id: string };

export function parseActivationTrigger(trigger: ActivationTrigger | unknown): NormalizedTrigger {
  if (typeof trigger === 'string') {
    if (trigger === 'onStartupFinished') return { type: 'onStartupFinished' };
    if (trigger.startsWith('onBarrier:')) {
      const name = trigger.slice('onBarrier:'.length);
      if (!name) throw new Error('Activation trigger "onBarrier" requires a barrier name');
      return { type: 'onBarrier', name };
    }
    if (trigger.startsWith('onCommand:')) {
      const id = trigger.slice('onCommand:'.length);
      if (!id) throw new Error('Activation trigger "onCommand" requires a command id');
      return { type: 'onCommand', id };
    }
    throw new Error(`Unknown activation trigger string: ${trigger}`);
  }
  if (typeof trigger !== 'object' || trigger === null) {
    throw new Error('Activation trigger must be an object when not provided as string');
  }
  const { type, name, id } = trigger as { type?: unknown; name?: unknown; id?: unknown };
  switch (type) {
    case 'onBarrier':
      if (typeof name !== 'string') throw new Error('Activation trigger "onBarrier" requires a string name');
      return { type: 'onBarrier', name };
    case 'onStartupFinished':
      return { type: 'onStartupFinished' };
    case 'onCommand':
      if (typeof id !== 'string') throw new Error('Activation trigger "onCommand" requires a string id');
      return { type: 'onCommand', id };
    default:
      throw new Error(`Unknown activation trigger type: ${String(type)}`);
  }
}

export function isLazy(triggers: readonly unknown[] | undefined): boolean {
  return Array.isArray(triggers) && triggers.length > 0;
}
