// SYSTEM_COMMANDS@1: every user-facing action is a command with a dotted id. Plug-ins register
// definitions; menus, shortcuts, the palette and code run them by id through executeCommand,
// which activates lazy plug-ins, refuses disabled commands, checks the argument, wraps the
// handler in its undo bracket and reports the run to telemetry.
//
// A command that takes an argument declares it as `argument`, a check built with `argumentOf`
// (command-argument.ts): `argument: argumentOf.boolean`, `argumentOf.oneOf(['light', 'dark'])`,
// `argumentOf.record({row: argumentOf.wholeNumber(0), ...})`, or `argumentOf.check(expects,
// accepts)`. The registry runs it before the handler; an argument it does not accept (none
// included, as the palette runs every command) is refused with "<id> expects <what>; it was
// given <value>." (or in the command's own words, when the check carries them) and nothing
// runs, so the handler receives only what it declared. A command without `argument` gets
// whatever the caller passes. `getArgument` hands the declaration to the palette, which asks
// a person for the argument as its prompt says.
import { KERNEL_SYSTEM_COMMANDS } from '../kernel/kernel-services.ts';
import type { ServiceToken } from '../kernel/service-token.ts';
import type { ActionMeta } from './actions-point.ts';
import type { CommandArgument } from './command-argument.ts';

export {
  argumentOf,
  argumentRefusal,
  type ArgumentPreset,
  type PickOption,
  type ArgumentField,
  type ArgumentPrompt,
  type CommandArgument,
  type NumberReading,
} from './command-argument.ts';

export type HistoryMode = 'none' | 'transact' | 'coalesce' | 'gesture-commit';

export type PolicyTag = 'mutates-document' | 'selection-op' | 'history' | 'document-op' | 'export';

export interface EnablementSource {
  subscribe(listener: (...args: never[]) => void): () => void;
}

export interface CommandDef<Arg = any, Result = unknown> {
  id: string;
  title?: string;
  titleKey?: string;
  category?: string;
  categoryKey?: string;
  icon?: string;
  tooltip?: string;
  tooltipKey?: string;
  tags?: readonly string[];
  history?: HistoryMode;
  historyLabel?: string | ((arg: Arg) => string);
  coalesceKey?: (arg: Arg) => string;
  isEnabled?: () => boolean;
  alwaysEnabled?: true;
  isToggled?: () => boolean;
  enabledBy?: readonly EnablementSource[];
  disabledReason?: () => string | undefined | null;
  telemetry?: (result: Result | undefined, arg: Arg) => unknown;
  /** Checked before the handler runs; see the comment at the top. */
  argument?: CommandArgument<Arg>;
  handler: (arg: Arg) => Result | Promise<Result>;
}

export interface CommandMeta {
  id: string;
  title?: string;
  titleKey?: string;
  category?: string;
  categoryKey?: string;
  when?: string;
  icon?: string;
  tooltip?: string;
  tooltipKey?: string;
  tags?: readonly string[];
  telemetryPayload?: boolean;
}

export interface CommandState {
  isEnabled: boolean;
  isToggled?: boolean;
  disabledReason?: string;
}

export type CoalesceOutcome = 'skipped' | 'merged' | 'pushed';

export interface CommandHistoryAdapter {
  transact<T>(label: string, fn: () => T): T | Promise<T>;
  coalesce<T>(
    key: string,
    label: string,
    fn: () => T,
  ): { result: T; outcome: CoalesceOutcome } | Promise<{ result: T; outcome: CoalesceOutcome }>;
  endCoalesce(key: string): void;
}

export interface CommandRegistry {
  registerCommandDefs(defs: readonly CommandDef[], deps?: { history?: CommandHistoryAdapter }): () => void;
  registerMany(metas: ReadonlyArray<CommandMeta | ActionMeta>): void;
  executeCommand<T = unknown>(id: string, arg?: unknown): Promise<T>;
  registerLazyActivator(id: string, activator: () => Promise<unknown>): void;
  listCommands(): CommandMeta[];
  getMeta(id: string): CommandMeta | undefined;
  /** The argument the command declared, if any. */
  getArgument(id: string): CommandArgument | undefined;
  getState(id: string): CommandState;
  pushGuard(id: string, guard: () => boolean): () => void;
  subscribe(listener: () => void): () => void;
  ping(): void;
  endCoalesce(id: string, arg?: unknown): void;
  recordGestureCommit(id: string, arg: unknown, options?: { durationMs?: number }): void;
  dispose(): void;
}

export const SYSTEM_COMMANDS = KERNEL_SYSTEM_COMMANDS as ServiceToken<CommandRegistry>;
