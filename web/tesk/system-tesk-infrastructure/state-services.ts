// The five state services. Listeners run synchronously in subscription order.
import { StateStore } from '../kernel/state-store.ts';
import type {
  ActiveToolStateApi,
  CursorTarget,
  EraseMode,
  EraseTarget,
  OpsAffect,
  OpsModeApi,
  OpsScope,
  PenMode,
  ToolModesApi,
  ViewportDims,
  ViewportDimsApi,
} from './api.ts';

class Listeners {
  private readonly listeners = new Set<() => void>();

  subscribe(listener: () => void): () => void {
    const entry = () => listener();
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export class BodyCursorTarget implements CursorTarget {
  constructor(private readonly body: { style: { cursor: string } }) {}

  setCursor(cursor: string): void {
    this.body.style.cursor = cursor;
  }
}

export class ActiveToolState implements ActiveToolStateApi {
  readonly tool = 'stitch-pen';
  private override: string | null = null;
  private readonly listeners = new Listeners();

  // Notifies also when the value is unchanged: the cursor manager clears its stack on each call.
  setOverrideTool(tool: string | null): void {
    this.override = tool;
    this.listeners.notify();
  }

  getOverrideTool(): string | null {
    return this.override;
  }

  getActiveTool(): string {
    return this.override ?? this.tool;
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.subscribe(listener);
  }
}

export class ViewportDimsStore extends StateStore<ViewportDims> implements ViewportDimsApi {
  constructor() {
    super({ width: 0, height: 0, aspectRatio: 1 });
  }

  setDimensions(width: number, height: number): void {
    this.setStatePartial({ width, height, aspectRatio: height === 0 ? 1 : width / height });
  }
}

// A field that notifies its owner's listeners only when its value changes.
function changeOnly<T>(read: () => T, write: (value: T) => void, listeners: Listeners): (value: T) => void {
  return (value) => {
    if (Object.is(read(), value)) return;
    write(value);
    listeners.notify();
  };
}

export class OpsModeState implements OpsModeApi {
  scope: OpsScope = 'selection';
  affect: OpsAffect = 'both';
  private readonly listeners = new Listeners();

  readonly setScope = changeOnly(
    () => this.scope,
    (value: OpsScope) => (this.scope = value),
    this.listeners,
  );
  readonly setAffect = changeOnly(
    () => this.affect,
    (value: OpsAffect) => (this.affect = value),
    this.listeners,
  );

  subscribe(listener: () => void): () => void {
    return this.listeners.subscribe(listener);
  }
}

const repeatCount = (n: number) => Math.max(1, Math.floor(n));

export class ToolModesState implements ToolModesApi {
  penMode: PenMode = 'replace';
  eraseMode: EraseMode = 'clear';
  eraseTarget: EraseTarget = 'both';
  repeatX = 8;
  repeatY = 8;
  private readonly listeners = new Listeners();

  readonly setPenMode = changeOnly(
    () => this.penMode,
    (value: PenMode) => (this.penMode = value),
    this.listeners,
  );
  readonly setEraseMode = changeOnly(
    () => this.eraseMode,
    (value: EraseMode) => (this.eraseMode = value),
    this.listeners,
  );
  readonly setEraseTarget = changeOnly(
    () => this.eraseTarget,
    (value: EraseTarget) => (this.eraseTarget = value),
    this.listeners,
  );
  private readonly storeRepeatX = changeOnly(
    () => this.repeatX,
    (value: number) => (this.repeatX = value),
    this.listeners,
  );
  private readonly storeRepeatY = changeOnly(
    () => this.repeatY,
    (value: number) => (this.repeatY = value),
    this.listeners,
  );

  setRepeatX(n: number): void {
    this.storeRepeatX(repeatCount(n));
  }

  setRepeatY(n: number): void {
    this.storeRepeatY(repeatCount(n));
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.subscribe(listener);
  }
}
