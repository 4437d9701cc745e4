// The parity check on a small fixture with each kind of fault, then over the real tables: the
// English tables of every manifest, the locale files beside them and each language's glossary.
// A language whose glossary says "complete": false reports its missing texts as a diagnostic
// only; every other fault fails in every language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { APPLICATION_BUNDLES } from '../bundle-list.ts';
import { KNOWN_LOCALES } from './api.ts';
import { readGlossary, readPluginTables } from './locale-source-files.ts';
import { translationParity, type ParityFault } from './translation-parity.ts';

const webTesk = fileURLToPath(new URL('..', import.meta.url));
const OTHER_LOCALES = KNOWN_LOCALES.filter((code) => code !== 'en');

const english = {
  'f.title': 'Save chart',
  'f.greeting': 'Welcome to {brand}, {name}',
  'f.unit': 'WPI',
  'f.rows.one': '{count} row',
  'f.rows.other': '{count} rows',
  'f.side.rs': 'Right side',
  'f.side.other': 'Wrong side',
};

const arabicRows = {
  'g.n.zero': 'لا صفوف',
  'g.n.one': 'صف واحد',
  'g.n.two': 'صفان',
  'g.n.few': '{count} صفوف',
  'g.n.many': '{count} صفًا',
  'g.n.other': '{count} صف',
};

const brief = (faults: ParityFault[]) => faults.map(({ locale, key, kind }) => `${locale} ${key} ${kind}`).sort();

test('well-formed tables pass: each language its own plural categories, placeholders reordered, kept texts', () => {
  const faults = translationParity(
    [
      {
        name: '@test/fixture',
        i18n: {
          en: english,
          ru: {
            'f.title': 'Сохранить схему',
            'f.greeting': '{name}, добро пожаловать в {brand}',
            'f.unit': 'WPI',
            'f.rows.one': '{count} ряд',
            'f.rows.few': '{count} ряда',
            'f.rows.many': '{count} рядов',
            'f.rows.other': '{count} ряда',
            'f.side.rs': 'Лицевая сторона',
            'f.side.other': 'Изнаночная сторона',
          },
          ja: {
            'f.title': 'チャートを保存',
            'f.greeting': '{brand}へようこそ、{name}さん',
            'f.unit': 'WPI',
            'f.rows.other': '{count}段',
            'f.side.rs': '表',
            'f.side.other': '裏',
          },
        },
      },
    ],
    { ru: ['WPI'], ja: ['WPI'] },
    ['ru', 'ja'],
  );
  assert.deepEqual(faults, []);
  // Arabic's categories of one number may name it in words, without {count}.
  const arabic = translationParity(
    [{ name: '@test/ar', i18n: { en: { 'g.n.one': '{count} row', 'g.n.other': '{count} rows' }, ar: arabicRows } }],
    {},
    ['ar'],
  );
  assert.deepEqual(arabic, []);
});

test('each kind of fault is named with plug-in, locale and key', () => {
  const faults = translationParity(
    [
      {
        name: '@test/fixture',
        i18n: {
          en: english,
          de: {
            // 'f.title' missing
            'f.greeting': 'Willkommen bei {brand}', // {name} dropped
            'f.unit': 'WPI', // an English copy the glossary does not list
            'f.rows.one': '{count} Reihe',
            'f.rows.few': '{count} Reihen', // not a German category
            'f.rows.other': '{count} Reihen {extra}', // a placeholder added
            'f.side.rs': '', // empty
            'f.side.other': 'Linke Seite',
            'f.stray': 'Übrig', // not an English key
          },
          fr: {
            'f.title': 'Enregistrer',
            'f.greeting': '{brand} {brand}, {name}', // the product name twice
            'f.unit': 'WPI',
            'f.rows.other': '{count} rangs', // "one" missing
            'f.side.rs': 'Endroit',
            'f.side.other': 'Envers',
          },
        },
      },
    ],
    { fr: ['WPI'] },
    ['de', 'fr'],
  ).concat(
    translationParity(
      [
        {
          name: '@test/ar',
          i18n: {
            en: { 'g.n.one': '{count} row', 'g.n.other': '{count} rows' },
            ar: { ...arabicRows, 'g.n.few': 'صفوف' }, // {count} dropped where the number varies
          },
        },
      ],
      {},
      ['ar'],
    ),
  );
  assert.deepEqual(brief(faults), [
    'ar g.n.few placeholders',
    'de f.greeting placeholders',
    'de f.rows.few plural',
    'de f.rows.other placeholders',
    'de f.side.rs empty',
    'de f.stray extra',
    'de f.title missing',
    'de f.unit english-copy',
    'fr f.greeting placeholders',
    'fr f.rows.one missing',
  ]);
  assert.equal(
    faults.find((fault) => fault.kind === 'placeholders' && fault.locale === 'de' && fault.key === 'f.greeting')
      ?.message,
    '@test/fixture de "f.greeting": holds {brand} where English holds {brand}, {name}.',
  );
});

test('the real tables: English in the manifests, fourteen locale files per plug-in, parity per language', async (t) => {
  const plugins = await readPluginTables(webTesk);
  const withTables = APPLICATION_BUNDLES.map((bundle) => bundle.manifest).filter((manifest) => manifest.i18n);
  assert.deepEqual(
    withTables.map((manifest) => manifest.name).sort(),
    plugins.map((plugin) => plugin.name).sort(),
    'every plug-in with tables keeps its other languages in a locales folder',
  );
  for (const manifest of withTables)
    assert.deepEqual(Object.keys(manifest.i18n!), ['en'], `${manifest.name}'s manifest carries English only`);
  for (const plugin of plugins)
    assert.deepEqual(
      Object.keys(plugin.i18n).sort(),
      [...KNOWN_LOCALES].sort(),
      `${plugin.folder} has every locale file`,
    );

  const glossaries = Object.fromEntries(
    OTHER_LOCALES.map((code) => [code, readGlossary(join(webTesk, 'i18n-glossary', `${code}.json`))]),
  );
  const kept = Object.fromEntries(OTHER_LOCALES.map((code) => [code, glossaries[code]!.kept]));
  const faults = translationParity(plugins, kept);
  const pending = faults.filter((fault) => fault.kind === 'missing' && !glossaries[fault.locale]!.complete);
  assert.deepEqual(
    faults.filter((fault) => !pending.includes(fault)).map((fault) => fault.message),
    [],
  );
  for (const [code, glossary] of Object.entries(glossaries)) {
    if (glossary.complete)
      assert.deepEqual(
        Object.entries(glossary.terms).filter(([, text]) => text.trim() === ''),
        [],
        `${code}'s glossary names every term`,
      );
  }
  const byLanguage = new Map<string, number>();
  for (const fault of pending) byLanguage.set(fault.locale, (byLanguage.get(fault.locale) ?? 0) + 1);
  for (const [locale, count] of byLanguage) t.diagnostic(`${locale}: ${count} texts still to write`);
});
