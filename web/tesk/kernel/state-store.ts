// The base of stateful services: one state object, replaced or merged, with listeners told
// which keys changed.
export type StateListener<S> = (state: S, changedKeys: Array<keyof S>) => void;

export class StateStore<S extends object> {
  private readonly listeners = new Set<StateListener<S>>();

  constructor(protected state: S) {}

  getState(): S {
    return this.state;
  }

  setState(state: S): void {
    this.state = state;
    this.notify(Object.keys(state) as Array<keyof S>);
  }

  setStatePartial(partial: Partial<S>, silent = false): void {
    this.state = { ...this.state, ...partial };
    if (!silent) this.notify(Object.keys(partial) as Array<keyof S>);
  }

  subscribe(listener: StateListener<S>): () => void {
    // Wrapped so the same function may be subscribed twice and removed once.
    const entry: StateListener<S> = (state, keys) => listener(state, keys);
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  subscribeAndFire(listener: StateListener<S>): () => void {
    listener(this.state, Object.keys(this.state) as Array<keyof S>);
    return this.subscribe(listener);
  }

  notify(keys: Array<keyof S>): void {
    for (const listener of [...this.listeners]) listener(this.state, keys);
  }
}
