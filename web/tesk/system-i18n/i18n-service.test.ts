import { test } from 'node:test';
import assert from 'node:assert/strict';
import { I18nServiceImpl, checkAppLocales, type LanguageRoot } from './i18n-service.ts';
import { detectLocale } from './locale-detection.ts';

const APP = ['en', 'de', 'fr', 'es', 'ko', 'ja', 'sv', 'zh-Hans', 'zh-Hant', 'ru', 'it', 'tr', 'pt-PT', 'ar', 'vi'];

function fakeRoot(): LanguageRoot & { attrs: Record<string, string>; styles: Record<string, string> } {
  const attrs: Record<string, string> = {};
  const styles: Record<string, string> = {};
  return {
    attrs,
    styles,
    setAttribute: (name, value) => void (attrs[name] = value),
    style: {
      setProperty: (name, value) => void (styles[name] = value),
      removeProperty: (name) => void delete styles[name],
    },
  };
}

function service(locale = 'en') {
  const warnings: string[] = [];
  const stored: Array<[string, string]> = [];
  const root = fakeRoot();
  const i18n = new I18nServiceImpl({
    appLocales: APP,
    locale,
    logger: { log: () => undefined, warn: (text) => warnings.push(text) },
    root,
    settings: { set: (key, value) => stored.push([key, value]) },
  });
  return { i18n, warnings, stored, root };
}

test('browser languages choose the first application locale that matches', () => {
  const cases: Array<[string[], string]> = [
    [['sr-Latn-RS', 'pt-BR'], 'pt-PT'],
    [['zh-HK'], 'zh-Hant'],
    [['zh'], 'zh-Hans'],
    [['zh-TW'], 'zh-Hant'],
    [['en-GB'], 'en'],
    [['  DE-at '], 'de'],
    [['xx', 'yy-ZZ'], 'en'],
    [['', 'fr'], 'fr'],
  ];
  for (const [languages, expected] of cases) assert.equal(detectLocale({ languages }, APP), expected, languages.join());
  assert.equal(detectLocale({ languages: [], language: 'ko-KR' }, APP), 'ko');
  assert.equal(detectLocale(undefined, APP), 'en');
});

test('the application list must start with English and hold no duplicate', () => {
  assert.throws(() => checkAppLocales(['de', 'en']), {
    message: 'system-i18n: an app\'s locales must start with "en"',
  });
  assert.throws(() => checkAppLocales(['en', 'de', 'en']), {
    message: 'system-i18n: duplicate app locale in en,de,en',
  });
  checkAppLocales(APP);
});

test('plural forms follow each locale, then the English catch-all', () => {
  const { i18n, warnings } = service();
  i18n.registerNamespace('@test/a', {
    en: { 'a.rows.one': '{count} row', 'a.rows.other': '{count} rows' },
    ru: { 'a.rows.one': '{count} ряд', 'a.rows.few': '{count} ряда', 'a.rows.many': '{count} рядов' },
    ar: { 'a.rows.zero': 'zero', 'a.rows.two': 'two', 'a.rows.few': 'few', 'a.rows.other': 'other' },
  });
  const cases: Array<[string, number, string]> = [
    ['en', 1, '1 row'],
    ['en', 12000, '12,000 rows'],
    ['ru', 3, '3 ряда'],
    ['ru', 21, '21 ряд'],
    ['ru', 5, '5 рядов'],
    ['ru', 1.5, '1,5 rows'], // Russian 'other' is missing: the English form, with a Russian number
    ['ar', 0, 'zero'],
    ['ar', 2, 'two'],
    ['ar', 3, 'few'],
    ['fr', 0, '0 rows'], // 0 is 'one' in French but 'other' in English, whose table answers
  ];
  for (const [locale, count, expected] of cases) {
    i18n.setLocale(locale);
    assert.equal(i18n.tPlural('a.rows', count), expected, `${locale} ${count}`);
  }
  assert.equal(i18n.tPlural('a.none', 3), '[missing:a.none.other]');
  assert.deepEqual(warnings, ['system-i18n: missing plural key "a.none" for locale "fr" (category="other")']);
});

test('numbers are grouped from 10000 up; Arabic keeps Latin digits; Spanish and French group with plain blanks', () => {
  const { i18n } = service();
  i18n.registerCatalog('@test/a', 'en', { 'a.n': 'n={n}' });
  const cases: Array<[string, number, string]> = [
    ['en', 1234, 'n=1234'],
    ['en', 12345.678, 'n=12,345.678'],
    ['de', 12000, 'n=12.000'],
    ['es', 12000, 'n=12 000'],
    ['fr', 12000, 'n=12 000'],
    ['ar', 12000, 'n=12,000'],
    ['sv', -12000, 'n=−12 000'],
  ];
  for (const [locale, n, expected] of cases) {
    i18n.setLocale(locale);
    assert.equal(i18n.t('a.n', { n }), expected, locale);
  }
  // Kept formatters answer for their own locale and options only.
  i18n.setLocale('de');
  assert.deepEqual(
    [i18n.t('a.n', { n: 1234 }), i18n.t('a.n', { n: 12000 }), i18n.formatNumber(0.5, { style: 'percent' })],
    ['n=1234', 'n=12.000', '50 %'],
  );
  i18n.setLocale('ar');
  assert.equal(i18n.formatNumber(1234567.5), '1,234,567.5');
  assert.doesNotMatch(i18n.formatDate(0, { year: 'numeric', timeZone: 'UTC' }), /[\u0660-\u0669]/u);
});

test('lookup: current locale, then English; an empty text is missing; the first namespace wins', () => {
  const { i18n, warnings } = service('fr');
  i18n.registerNamespace('@test/first', {
    en: { 'a.same': 'first', 'a.only_en': 'English', 'a.empty': 'English too' },
    fr: { 'a.empty': '' },
    xx: { 'a.same': 'ignored' },
  });
  i18n.registerNamespace('@test/second', { en: { 'a.same': 'second' } });
  assert.equal(i18n.t('a.only_en'), 'English');
  assert.equal(i18n.t('a.same'), 'first');
  assert.equal(i18n.t('a.empty'), '[missing:a.empty]');
  assert.equal(i18n.t('a.nowhere'), '[missing:a.nowhere]');
  assert.deepEqual(warnings, [
    'system-i18n: missing key "a.empty" for locale "fr"',
    'system-i18n: missing key "a.nowhere" for locale "fr"',
  ]);
  assert.equal(i18n.hasKey('a.only_en'), false);
  assert.equal(i18n.hasKey('a.only_en', 'en'), true);
});

test('interpolation: params fill placeholders, bad params throw, no params keep the braces', () => {
  const { i18n } = service();
  i18n.registerCatalog('@test/a', 'en', { 'a.t': 'Hello {who.name-1}, {flag} {big}' });
  assert.equal(i18n.t('a.t'), 'Hello {who.name-1}, {flag} {big}');
  assert.equal(i18n.t('a.t', { 'who.name-1': '<b>', flag: true, big: 10n }), 'Hello <b>, true 10');
  const failures: Array<[Record<string, unknown>, string]> = [
    [{ flag: 1, big: 1 }, 'system-i18n.interpolate: missing param "who.name-1"'],
    [{ 'who.name-1': null, flag: 1, big: 1 }, 'system-i18n.interpolate: param "who.name-1" must not be null'],
    [
      { 'who.name-1': {}, flag: 1, big: 1 },
      'system-i18n.interpolate: param "who.name-1" must be a string/number/boolean/bigint',
    ],
  ];
  for (const [params, message] of failures) assert.throws(() => i18n.t('a.t', params), { message });
  i18n.registerCatalog('@test/a', 'de', { 'a.kind.knit': 'Rechts {selector}' });
  i18n.setLocale('de');
  assert.equal(i18n.tSelect('a.kind', ' knit '), 'Rechts knit');
  assert.throws(() => i18n.tSelect('a.kind', ' '), {
    message: 'system-i18n.tSelect: selector must be non-empty for "a.kind"',
  });
  assert.equal(i18n.tSelect('a.kind', 'purl'), '[missing:a.kind.purl]');
});

test('setLocale marks the root, stores the choice, notifies; unknown codes throw', () => {
  const { i18n, stored, root } = service();
  let calls = 0;
  i18n.subscribe(() => calls++);
  assert.deepEqual(root.attrs, { lang: 'en', dir: 'ltr' });
  i18n.setLocale('ar');
  assert.deepEqual(root.attrs, { lang: 'ar', dir: 'rtl' });
  i18n.setLocale('ko');
  assert.deepEqual(root.styles, { 'word-break': 'keep-all', 'overflow-wrap': 'break-word' });
  i18n.setLocale('ko');
  i18n.setLocale('en');
  assert.deepEqual([root.attrs, root.styles], [{ lang: 'en', dir: 'ltr' }, {}]);
  assert.equal(calls, 3);
  assert.deepEqual(
    stored.map(([, code]) => code),
    ['ar', 'ko', 'en'],
  );
  assert.throws(() => i18n.setLocale('pt'), {
    message: `system-i18n.setLocale: "pt" is not one of this app's locales (${APP.join(',')})`,
  });
});

test('a table notifies only when it changes what the page shows: its language or English', () => {
  const { i18n } = service('de');
  let calls = 0;
  i18n.subscribe(() => calls++);
  const removeArabic = i18n.registerCatalog('@test/a', 'ar', { 'a.x': 'س' });
  removeArabic();
  assert.equal(calls, 0);
  i18n.registerCatalog('@test/a', 'de', { 'a.x': 'X' });
  i18n.registerCatalog('@test/a', 'en', { 'a.x': 'X' });
  assert.equal(calls, 2);
});

test('catalog registration refuses blanks and duplicates, and a failed namespace leaves nothing behind', () => {
  const { i18n } = service();
  assert.throws(() => i18n.registerCatalog(' ', 'en', {}), {
    message: 'system-i18n.registerCatalog: namespace must be non-empty',
  });
  i18n.registerCatalog('@test/a', 'de', { 'a.k': 'de' });
  assert.throws(() => i18n.registerNamespace('@test/a', { en: { 'a.k': 'en' }, de: { 'a.k': 'again' } }), {
    message: 'system-i18n.registerCatalog: duplicate catalog for namespace "@test/a" locale "de"',
  });
  assert.equal(i18n.hasKey('a.k', 'en'), false, 'the English table registered first was removed again');
  const remove = i18n.registerNamespace('@test/b', { en: { 'b.k': 'b' } });
  remove();
  assert.equal(i18n.t('b.k'), '[missing:b.k]');
  assert.throws(() => i18n.setTextRewrites([['a', ' ']]), {
    message: 'system-i18n.setTextRewrites: from and to must be non-empty',
  });
});
