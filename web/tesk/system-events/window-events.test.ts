import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SYMBOL_STYLE_CHANGED as SYMBOL_STYLE_EVENT_NAME } from '../stitch-symbols/api.ts';
import {
  dispatchWindowEvent,
  listenWindowEvent,
  SYMBOL_STYLE_CHANGED,
  TOOL_CHANGED,
  TRACKER_CHANGED,
} from './window-events.ts';

test('a window event reaches its listeners under its page name until they stop', () => {
  const target = new EventTarget();
  const heard: unknown[] = [];
  const stop = listenWindowEvent(target, TOOL_CHANGED, (change) => heard.push(change));
  listenWindowEvent(target, TRACKER_CHANGED, (tracker) => heard.push(['tracker', tracker.enabled]));
  dispatchWindowEvent(target, TOOL_CHANGED, { tool: 'erase' });
  // A page script sends the plain event by name.
  target.dispatchEvent(new CustomEvent('tesk-tool-changed', { detail: { tool: 'pan' } }));
  target.dispatchEvent(new CustomEvent('tesk-tracker-changed', { detail: { enabled: true } }));
  stop();
  dispatchWindowEvent(target, TOOL_CHANGED, { tool: 'zoom' });
  assert.deepEqual(heard, [{ tool: 'erase' }, { tool: 'pan' }, ['tracker', true]]);
});

test('the symbol style event carries the name stitch-symbols sends it under', () => {
  assert.equal(SYMBOL_STYLE_CHANGED.name, SYMBOL_STYLE_EVENT_NAME);
});
