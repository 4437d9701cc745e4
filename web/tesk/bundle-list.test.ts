import { test } from 'node:test';
import assert from 'node:assert/strict';
import { APPLICATION_BUNDLES } from './bundle-list.ts';
import { APPLICATION_BUNDLE_ORDER } from './bundle-order.ts';

test('every line of the bundle list is a plug-in of the application order, once, whose code loads a plug-in class', async () => {
  const names = APPLICATION_BUNDLES.map((bundle) => bundle.manifest.name);
  assert.equal(new Set(names).size, names.length);
  for (const bundle of APPLICATION_BUNDLES) {
    const { name } = bundle.manifest;
    assert.ok(APPLICATION_BUNDLE_ORDER.includes(name), `${name} is missing from bundle-order.ts`);
    assert.equal(typeof (await bundle.load()).default, 'function', name);
  }
});
