// The one notification sweep of a page, shared by every store plug-in (chart state, user
// preferences, pattern library, simulation state). Those plug-ins have no common owner that
// could hand it to them, so it lives on the page's global object under a registered symbol
// (as the settings store does), made by the first store that asks for it.
import { StoreSweep } from './store-sweep.ts';

const SLOT = Symbol.for('tesk.store-sweep');

type PageGlobal = typeof globalThis & { [SLOT]?: StoreSweep };

export function pageStoreSweep(page: object = globalThis): StoreSweep {
  const slot = page as PageGlobal;
  const existing = slot[SLOT];
  if (existing !== undefined) return existing;
  const sweep = new StoreSweep();
  Object.defineProperty(slot, SLOT, { value: sweep, configurable: false, enumerable: false, writable: false });
  return sweep;
}
