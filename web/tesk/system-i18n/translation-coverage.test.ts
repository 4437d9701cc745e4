// Holds every plug-in's tables to the same keys in all fifteen locales, and lists the texts
// not yet written (as a diagnostic of this test: they are expected while languages are being
// written, and fall back to English).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { APPLICATION_BUNDLES } from '../bundle-list.ts';
import { KNOWN_LOCALES } from './api.ts';
import { translationCoverage } from './translation-coverage.ts';

test('coverage lists missing and extra keys per plug-in and locale', () => {
  const rows = translationCoverage([
    { name: '@test/a', i18n: { en: { 'a.x': 'X', 'a.y': 'Y' }, de: { 'a.x': 'X', 'a.z': 'Z', 'a.y': '' } } },
    { name: '@test/none' },
  ]);
  assert.deepEqual(
    rows.find((row) => row.locale === 'de'),
    { plugin: '@test/a', locale: 'de', missing: ['a.y'], extra: ['a.z'] },
  );
  assert.equal(rows.length, KNOWN_LOCALES.length - 1);
  // Plural keys follow each language's categories: Russian's "few" is no extra key, and
  // Japanese lacks no "one".
  const plural = translationCoverage([
    {
      name: '@test/p',
      i18n: {
        en: { 'p.n.one': '1', 'p.n.other': 'n' },
        ru: { 'p.n.one': '1', 'p.n.few': 'f', 'p.n.many': 'm', 'p.n.other': 'n' },
        ja: { 'p.n.other': 'n' },
      },
    },
  ]);
  assert.equal(
    plural.find((row) => row.locale === 'ru'),
    undefined,
  );
  assert.equal(
    plural.find((row) => row.locale === 'ja'),
    undefined,
  );
});

test("every plug-in's tables cover the fifteen locales with English's keys only", (t) => {
  const manifests = APPLICATION_BUNDLES.map((bundle) => bundle.manifest);
  for (const { name, i18n } of manifests) {
    if (!i18n) continue;
    assert.deepEqual(Object.keys(i18n).sort(), [...KNOWN_LOCALES].sort(), `${name} carries all fifteen tables`);
  }
  const rows = translationCoverage(manifests);
  assert.deepEqual(
    rows.filter((row) => row.extra.length > 0),
    [],
    'no table holds a key English lacks',
  );
  for (const row of rows)
    t.diagnostic(`${row.plugin} ${row.locale}: ${row.missing.length} missing (${row.missing.join(', ')})`);
});
