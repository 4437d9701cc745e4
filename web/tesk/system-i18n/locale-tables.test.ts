// Fetching one language's tables: into the manifests before the kernel starts, registered with
// the service on a switch, fetched once, and failures told in a sentence without loading
// anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { PluginManifest } from '../kernel/manifest.ts';
import { I18nServiceImpl } from './i18n-service.ts';
import { LocaleTables, localePackFetcher, type FetchLike, type LocalePack } from './locale-tables.ts';

const APP = ['en', 'de', 'fr', 'es', 'ko', 'ja', 'sv', 'zh-Hans', 'zh-Hant', 'ru', 'it', 'tr', 'pt-PT', 'ar', 'vi'];

function service() {
  return new I18nServiceImpl({
    appLocales: APP,
    locale: 'en',
    logger: { log: () => undefined, warn: () => undefined },
    root: null,
    settings: { set: () => undefined },
  });
}

const manifest = (name: string, en: Record<string, string>): PluginManifest =>
  ({ name, version: '1.0.0', layer: 1, i18n: { en } }) as PluginManifest;

const PACKS: Record<string, LocalePack> = {
  de: { '@t/active': { 'a.save': 'Speichern' }, '@t/lazy': { 'l.open': 'Öffnen' } },
  fr: { '@t/active': { 'a.save': 'Enregistrer' } },
};

function countingTables() {
  const fetched: string[] = [];
  const tables = new LocaleTables(async (code) => {
    fetched.push(code);
    const pack = PACKS[code];
    if (!pack) throw new Error(`This build carries no texts for ${code}.`);
    return pack;
  });
  return { tables, fetched };
}

test('a switch registers the language once; a plug-in activated later adds its English without a clash', async () => {
  const { tables, fetched } = countingTables();
  const i18n = service();
  i18n.registerNamespace('@t/active', { en: { 'a.save': 'Save' } });
  await Promise.all([tables.ensure('de', i18n), tables.ensure('de', i18n)]);
  await tables.ensure('de', i18n);
  await tables.ensure('en', i18n);
  assert.deepEqual(fetched, ['de']);
  // The lazy plug-in's manifest carries English only, so the kernel's registration adds no
  // second German table.
  i18n.registerNamespace('@t/lazy', { en: { 'l.open': 'Open' } });
  i18n.setLocale('de');
  assert.deepEqual([i18n.t('a.save'), i18n.t('l.open')], ['Speichern', 'Öffnen']);
});

test('the start language goes into the manifests, and a later switch back to it fetches nothing', async () => {
  const { tables, fetched } = countingTables();
  const active = manifest('@t/active', { 'a.save': 'Save' });
  const lazy = manifest('@t/lazy', { 'l.open': 'Open' });
  await tables.preload('de', [active, lazy]);
  assert.deepEqual(lazy.i18n, { en: { 'l.open': 'Open' }, de: { 'l.open': 'Öffnen' } });
  const i18n = service();
  i18n.registerNamespace(active.name, active.i18n!);
  await tables.ensure('fr', i18n);
  await tables.ensure('de', i18n);
  assert.deepEqual(fetched, ['de', 'fr']);
  i18n.setLocale('fr');
  assert.equal(i18n.t('a.save'), 'Enregistrer');
});

test('a failed fetch loads nothing, says why, and can be tried again', async () => {
  const answers: Array<Awaited<ReturnType<FetchLike>> | Error> = [
    { ok: false, status: 404, json: async () => ({}) },
    new TypeError('Failed to fetch'),
    { ok: true, status: 200, json: async () => ({ '@t/active': ['not', 'a', 'table'] }) },
    { ok: true, status: 200, json: async () => PACKS.de },
  ];
  const requested: string[] = [];
  const fetcher: FetchLike = async (url) => {
    requested.push(url);
    const answer = answers.shift()!;
    if (answer instanceof Error) throw answer;
    return answer;
  };
  const tables = new LocaleTables(
    localePackFetcher({ de: 'tesk/i18n/de-0A1B2C3D.json' }, fetcher, 'http://127.0.0.1:8080/index.html'),
  );
  const i18n = service();
  const cases = [
    'The texts for Deutsch could not be loaded (HTTP 404).',
    'The texts for Deutsch could not be loaded: Failed to fetch.',
    'The texts for Deutsch are damaged: the file is not a set of tables.',
  ];
  for (const message of cases) {
    await assert.rejects(tables.ensure('de', i18n), { message });
    assert.equal(tables.isLoaded('de'), false);
    assert.equal(i18n.hasKey('a.save', 'de'), false);
  }
  await tables.ensure('de', i18n);
  assert.equal(i18n.hasKey('a.save', 'de'), true);
  assert.deepEqual(new Set(requested), new Set(['http://127.0.0.1:8080/tesk/i18n/de-0A1B2C3D.json']));
  await assert.rejects(tables.ensure('ja', i18n), { message: 'This build carries no texts for 日本語.' });
});
