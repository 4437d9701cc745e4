// The command registry. Page thread only; runs may overlap when handlers are asynchronous,
// and enablement reflects the activities active at the moment of the call.
import type { PluginLogger } from '../system-logger/api.ts';
import { Severity } from '../system-telemetry/api.ts';
import { withoutUndefined, type ManifestTextSource } from '../kernel/contribution-entries.ts';
import type { CommandDef, CommandHistoryAdapter, CommandMeta, CommandRegistry, CommandState } from './api.ts';
import { argumentRefusal, type CommandArgument } from './command-argument.ts';
import { policyBlock } from './command-policy.ts';
import { CommandTelemetry } from './command-telemetry.ts';

const TAG = '[system-command-registry]';
const META_FIELDS = [
  'title',
  'titleKey',
  'category',
  'categoryKey',
  'when',
  'icon',
  'tooltip',
  'tooltipKey',
  'tags',
  'telemetryPayload',
] as const;

interface CommandEntry {
  handler: ((arg: unknown) => unknown) | null;
  meta: CommandMeta;
}

interface Definition {
  def: CommandDef;
  adapter: CommandHistoryAdapter | undefined;
}

export interface RegistryEnvironment {
  logger: PluginLogger;
  telemetry: CommandTelemetry;
  i18n: () => ManifestTextSource | null;
  now: () => number;
  queueMicrotask: (callback: () => void) => void;
}

const sameValue = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
const isPromise = (value: unknown): value is Promise<unknown> =>
  typeof value === 'object' && value !== null && typeof (value as { then?: unknown }).then === 'function';

export class CommandRegistryServiceImpl implements CommandRegistry {
  private readonly commands = new Map<string, CommandEntry>();
  private readonly states = new Map<string, { isEnabled?: () => boolean; isToggled?: () => boolean }>();
  private readonly definitions = new Map<string, Definition>();
  private readonly guards = new Map<string, Array<() => boolean>>();
  private readonly lazyActivators = new Map<string, Array<() => Promise<unknown>>>();
  private readonly activating = new Set<string>();
  private readonly activities = new Set<string>();
  private readonly listeners = new Set<() => void>();
  private readonly enabledByUnsubscribes = new Set<() => void>();
  private readonly warnedStale = new Set<string>();
  private pingPending = false;

  constructor(private readonly env: RegistryEnvironment) {}

  registerCommandDefs(defs: readonly CommandDef[], deps: { history?: CommandHistoryAdapter } = {}): () => void {
    const made: Array<() => void> = [];
    for (const def of defs) {
      this.validate(def, deps.history);
      this.definitions.set(def.id, { def, adapter: deps.history });
      const meta = withoutUndefined({
        id: def.id,
        title: def.title,
        titleKey: def.titleKey,
        category: def.category,
        categoryKey: def.categoryKey,
        icon: def.icon,
        tooltip: def.tooltip,
        tooltipKey: def.tooltipKey,
        tags: def.tags,
      });
      this.install(def.id, (arg) => def.handler(arg), meta);
      this.states.set(def.id, { isEnabled: def.alwaysEnabled ? undefined : def.isEnabled, isToggled: def.isToggled });
      this.notify();
      for (const source of def.enabledBy ?? []) {
        const unsubscribe = source.subscribe(() => this.ping());
        this.enabledByUnsubscribes.add(unsubscribe);
        made.push(unsubscribe);
      }
    }
    return () => {
      for (const unsubscribe of made) {
        unsubscribe();
        this.enabledByUnsubscribes.delete(unsubscribe);
      }
    };
  }

  registerMany(metas: readonly CommandMeta[]): void {
    let changed = false;
    for (const meta of metas) {
      if ('handler' in meta) {
        throw new Error(
          `${TAG} registerMany('${meta.id}'): handlers must be registered via registerCommandDefs — meta-only seeding only`,
        );
      }
      const existing = this.commands.get(meta.id);
      if (!existing) {
        this.commands.set(meta.id, { handler: null, meta: { ...meta } });
        changed = true;
        continue;
      }
      changed = this.mergeMeta(existing, meta) || changed;
    }
    if (changed) this.notify();
  }

  registerLazyActivator(id: string, activator: () => Promise<unknown>): void {
    this.lazyActivators.set(id, [...(this.lazyActivators.get(id) ?? []), activator]);
  }

  async executeCommand<T = unknown>(id: string, arg?: unknown): Promise<T> {
    if (!this.commands.get(id)?.handler) await this.runLazyActivators(id);
    const entry = this.commands.get(id);
    if (!entry?.handler) {
      this.env.telemetry.report('command.missing', Severity.ERROR, id, { id });
      throw new Error(`Command not found: ${id}`);
    }
    const state = this.getState(id);
    if (!state.isEnabled) {
      this.env.telemetry.report('command.blocked', Severity.WARNING, id, { id, activities: [...this.activities] });
      throw new Error(`Command disabled: ${id}${state.disabledReason ? ` — ${state.disabledReason}` : ''}`);
    }
    const definition = this.definitions.get(id);
    const mode = definition?.def.history ?? 'none';
    const started = this.env.now();
    const handler = entry.handler;
    try {
      const check = definition?.def.argument;
      if (check && !check.accepts(arg)) throw argumentRefusal(id, check, arg);
      if (mode === 'none') {
        const result = (await handler(arg)) as T;
        this.env.telemetry.execute(id, this.env.now() - started, 'success', this.reported(id, result, arg));
        return result;
      }
      const adapter = definition?.adapter;
      if (!adapter) throw new Error(`${TAG} '${id}': history adapter missing at dispatch`);
      const call = () => {
        const result = handler(arg);
        if (isPromise(result)) {
          result.catch(() => undefined);
          throw new Error(`${TAG} '${id}': transact/coalesce handlers must be synchronous`);
        }
        return result;
      };
      const label = this.historyLabel(id, arg);
      if (mode === 'coalesce') {
        const key = definition.def.coalesceKey?.(arg) ?? '';
        const { result, outcome } = await adapter.coalesce(key, label, call);
        this.env.telemetry.coalesced(id, key, outcome, this.env.now() - started, this.reported(id, result, arg));
        return result as T;
      }
      this.env.telemetry.endCoalesce();
      const result = (await adapter.transact(label, call)) as T;
      this.env.telemetry.execute(id, this.env.now() - started, 'success', this.reported(id, result, arg));
      return result;
    } catch (error) {
      if (mode === 'coalesce') this.env.telemetry.endCoalesce();
      this.env.telemetry.execute(id, this.env.now() - started, 'error');
      throw error;
    }
  }

  listCommands(): CommandMeta[] {
    return [...this.commands.values()].map((entry) => this.localized(entry.meta));
  }

  getArgument(id: string): CommandArgument | undefined {
    return this.definitions.get(id)?.def.argument;
  }

  getMeta(id: string): CommandMeta | undefined {
    const entry = this.commands.get(id);
    return entry ? this.localized(entry.meta) : undefined;
  }

  getState(id: string): CommandState {
    const entry = this.commands.get(id);
    if (!entry && !this.warnedStale.has(id)) {
      this.warnedStale.add(id);
      this.env.logger.warn(
        `${TAG} getState for unregistered command '${id}' — stale id, or an inline-registered command missing its manifest contributes.actions declaration. See docs/command-namespace-invariant.md`,
      );
    }
    const rules = this.states.get(id);
    const block = policyBlock(id, entry?.meta.tags, this.activities);
    const own = rules?.isEnabled ? Boolean(rules.isEnabled()) : true;
    const guarded = (this.guards.get(id) ?? []).every((guard) => guard());
    const state: CommandState = { isEnabled: own && !block && guarded };
    if (rules?.isToggled) state.isToggled = Boolean(rules.isToggled());
    if (!state.isEnabled) {
      const reason = block?.reason ?? this.definitions.get(id)?.def.disabledReason?.() ?? undefined;
      if (reason) state.disabledReason = reason;
    }
    return state;
  }

  pushGuard(id: string, guard: () => boolean): () => void {
    const entry = () => guard();
    this.guards.set(id, [...(this.guards.get(id) ?? []), entry]);
    this.notify();
    return () => {
      this.guards.set(
        id,
        (this.guards.get(id) ?? []).filter((other) => other !== entry),
      );
      this.notify();
    };
  }

  subscribe(listener: () => void): () => void {
    const entry = () => listener();
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  ping(): void {
    if (this.pingPending) return;
    this.pingPending = true;
    this.env.queueMicrotask(() => {
      this.pingPending = false;
      this.notify();
    });
  }

  endCoalesce(id: string, arg?: unknown): void {
    const definition = this.definitions.get(id);
    if (!definition) throw new Error(`${TAG} endCoalesce: '${id}' has no CommandDef`);
    if (definition.def.history !== 'coalesce') throw new Error(`${TAG} endCoalesce: '${id}' is not a coalesce command`);
    if (!definition.adapter) throw new Error(`${TAG} endCoalesce: '${id}' has no history adapter`);
    const key = definition.def.coalesceKey?.(arg) ?? '';
    this.env.telemetry.endCoalesce({ id, key });
    definition.adapter.endCoalesce(key);
  }

  recordGestureCommit(id: string, arg: unknown, options: { durationMs?: number } = {}): void {
    const definition = this.definitions.get(id);
    if (!definition) throw new Error(`${TAG} recordGestureCommit: '${id}' has no CommandDef`);
    if (definition.def.history !== 'gesture-commit') {
      throw new Error(`${TAG} recordGestureCommit: '${id}' is not a gesture-commit command`);
    }
    this.env.telemetry.endCoalesce();
    this.env.telemetry.execute(id, options.durationMs ?? 0, 'success', definition.def.telemetry?.(undefined, arg), {
      gestureCommit: true,
    });
  }

  // The bus's activity topics feed these.
  activityStarted(type: string): void {
    this.activities.add(type.toLowerCase());
    this.notify();
  }

  activityEnded(type: string): void {
    this.activities.delete(type.toLowerCase());
    this.notify();
  }

  dispose(): void {
    for (const unsubscribe of this.enabledByUnsubscribes) unsubscribe();
    this.enabledByUnsubscribes.clear();
  }

  private validate(def: CommandDef, adapter: CommandHistoryAdapter | undefined): void {
    if (!def.id) throw new Error(`${TAG} CommandDef missing id`);
    const { id } = def;
    if (def.alwaysEnabled === true && typeof def.isEnabled === 'function') {
      throw new Error(`${TAG} '${id}': provide isEnabled OR alwaysEnabled, not both`);
    }
    if (def.alwaysEnabled !== true && typeof def.isEnabled !== 'function') {
      throw new Error(`${TAG} '${id}': enablement must be explicit — provide isEnabled or alwaysEnabled: true`);
    }
    if (def.history === 'coalesce' && typeof def.coalesceKey !== 'function') {
      throw new Error(`${TAG} '${id}': history 'coalesce' requires coalesceKey`);
    }
    if (def.history && def.history !== 'none' && !adapter) {
      throw new Error(
        `${TAG} '${id}': history '${def.history}' requires a CommandHistoryAdapter in registerCommandDefs deps`,
      );
    }
    if (this.definitions.has(id)) throw new Error(`${TAG} '${id}': duplicate CommandDef registration`);
  }

  private install(id: string, handler: (arg: unknown) => unknown, meta: CommandMeta): void {
    const existing = this.commands.get(id);
    if (!existing) {
      this.commands.set(id, { handler, meta });
      this.notify();
      return;
    }
    if (existing.handler && existing.handler !== handler) {
      throw new Error(
        `${TAG} duplicate command registration for '${id}': a second handler would silently override the first. See docs/command-namespace-invariant.md`,
      );
    }
    existing.handler = handler;
    if (this.mergeMeta(existing, meta)) this.notify();
  }

  // Warns about fields given on both sides with different values; a field given now wins.
  private mergeMeta(entry: CommandEntry, meta: CommandMeta): boolean {
    const conflicts = META_FIELDS.filter(
      (field) =>
        meta[field] !== undefined && entry.meta[field] !== undefined && !sameValue(meta[field], entry.meta[field]),
    );
    if (conflicts.length > 0) {
      this.env.logger.warn(
        `${TAG} conflicting metadata re-registration for '${meta.id}' on fields: ${conflicts.join(', ')}`,
      );
    }
    const merged = { ...entry.meta, ...withoutUndefined({ ...meta }) };
    if (sameValue(merged, entry.meta)) return false;
    entry.meta = merged;
    return true;
  }

  private async runLazyActivators(id: string): Promise<void> {
    const activators = this.lazyActivators.get(id);
    if (!activators || activators.length === 0 || this.activating.has(id)) return;
    this.activating.add(id);
    try {
      const results = await Promise.allSettled(activators.map((activate) => activate()));
      for (const result of results) {
        if (result.status === 'rejected')
          this.env.logger.error(`${TAG} lazy activator failed for '${id}'`, result.reason);
      }
    } finally {
      this.activating.delete(id);
    }
  }

  private historyLabel(id: string, arg: unknown): string {
    const label = this.definitions.get(id)?.def.historyLabel;
    if (typeof label === 'function') return label(arg);
    return label ?? this.getMeta(id)?.title ?? id;
  }

  private reported(id: string, result: unknown, arg: unknown): unknown {
    const telemetry = this.definitions.get(id)?.def.telemetry;
    if (telemetry) return telemetry(result, arg);
    return this.commands.get(id)?.meta.telemetryPayload === true ? result : undefined;
  }

  // title, category and tooltip in the current locale when their key is known.
  private localized(meta: CommandMeta): CommandMeta {
    const texts = this.env.i18n();
    if (!texts) return { ...meta };
    const text = (literal: string | undefined, key: string | undefined) =>
      key && (texts.hasKey(key) || texts.hasKey(key, 'en')) ? texts.t(key) : literal;
    return withoutUndefined({
      ...meta,
      title: text(meta.title, meta.titleKey),
      category: text(meta.category, meta.categoryKey),
      tooltip: text(meta.tooltip, meta.tooltipKey),
    });
  }

  private notify(): void {
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch (error) {
        this.env.logger.error(`${TAG} listener threw during notify`, error);
      }
    }
  }
}
