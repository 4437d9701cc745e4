import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { chunkAddress, importModule, isModuleLoadFailure, ModuleLoadError } from './module-import.ts';

const ADDRESS = 'http://localhost:8080/tesk/chunks/engine-tesk-topology-AB12CD34.js';

// A page whose module map keeps a failed address failed, and whose server answers as given.
function page(failing: number, answer: { status: number; type: string }) {
  const asked: string[] = [];
  const importer = async (address: string) => {
    asked.push(address);
    if (asked.length <= failing) throw new TypeError('Importing a module script failed.');
    return { default: 'loaded' };
  };
  const fetcher = (async () =>
    new Response('', { status: answer.status, headers: { 'content-type': answer.type } })) as typeof fetch;
  return { asked, options: { importer, fetch: fetcher, retryDelayMs: 0 } };
}

describe('a module of the page', () => {
  it('is tried again under fresh addresses, each failure logged with its address and the answer', async () => {
    const { asked, options } = page(2, { status: 404, type: 'text/html' });
    const log: string[] = [];
    const module = await importModule<{ default: string }>(ADDRESS, (text) => log.push(text), options);
    assert.equal(module.default, 'loaded');
    assert.equal(asked[0], ADDRESS);
    assert.equal(new Set(asked).size, 3, 'each try under an address of its own');
    assert.ok(asked.slice(1).every((address) => address.startsWith(`${ADDRESS}?tesk-retry=`)));
    assert.equal(log.length, 2);
    assert.match(
      log[0]!,
      /engine-tesk-topology-AB12CD34\.js failed to load \(Importing a module script failed\.\); the server answers 404 text\/html; trying again/,
    );
  });

  it('fails with the address, the answer and the reason after its last try', async () => {
    const { asked, options } = page(9, { status: 200, type: 'text/html' });
    const log: string[] = [];
    const failure = await importModule(ADDRESS, (text) => log.push(text), { ...options, retries: 1 }).catch((e) => e);
    // A caller whose own import failed already: fresh addresses only, none seen before.
    await importModule(ADDRESS, () => {}, { ...options, retries: 1, alreadyFailed: true }).catch(() => undefined);
    assert.equal(asked.length, 3);
    assert.equal(new Set(asked).size, 3);
    assert.ok(failure instanceof ModuleLoadError);
    assert.equal(failure.address, ADDRESS);
    assert.equal(failure.answer, '200 text/html');
    assert.ok(isModuleLoadFailure(failure));
    assert.match(log.at(-1)!, /giving up\.$/);
  });

  it("finds a plug-in's chunk among the page's fetches by its folder, and knows the engines' failure texts", () => {
    const entries = [{ name: 'http://localhost:8080/tesk/chunks/chunk-XY.js' }, { name: ADDRESS }];
    const performance = { getEntriesByType: () => entries } as unknown as Performance;
    assert.equal(chunkAddress('engine-tesk-topology', { performance }), ADDRESS);
    assert.equal(chunkAddress('engine-tesk', { performance }), null);
    assert.ok(isModuleLoadFailure(new TypeError('Failed to fetch dynamically imported module: x.js')));
    assert.ok(!isModuleLoadFailure(new Error('The fabric could not be settled.')));
  });
});
