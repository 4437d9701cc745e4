import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StateStore } from './state-store.ts';

test('a state store tells its listeners the state and the keys that changed', () => {
  const store = new StateStore({ zoom: 1, theme: 'light' });
  const heard: Array<[unknown, unknown[]]> = [];
  const listener = (state: unknown, keys: unknown[]) => heard.push([state, keys]);
  const stop = store.subscribeAndFire(listener);
  store.setStatePartial({ zoom: 2 });
  store.setStatePartial({ theme: 'dark' }, true);
  store.setState({ zoom: 3, theme: 'dark' });
  stop();
  store.setStatePartial({ zoom: 4 });
  assert.deepEqual(heard, [
    [{ zoom: 1, theme: 'light' }, ['zoom', 'theme']],
    [{ zoom: 2, theme: 'light' }, ['zoom']],
    [{ zoom: 3, theme: 'dark' }, ['zoom', 'theme']],
  ]);
  assert.deepEqual(store.getState(), { zoom: 4, theme: 'dark' });
});
