// Runs one command definition of a list the way the registry does, argument check first, for
// tests of a plug-in's definitions without a registry.
import { type CommandDef } from '../api.ts';
import { argumentRefusal } from '../command-argument.ts';

export function runDefinition(defs: readonly CommandDef[], id: string, arg?: unknown): unknown {
  const def = defs.find((candidate) => candidate.id === id);
  if (def === undefined) throw new Error(`no command ${id} in the list`);
  if (def.argument && !def.argument.accepts(arg)) throw argumentRefusal(id, def.argument, arg);
  return def.handler(arg);
}
