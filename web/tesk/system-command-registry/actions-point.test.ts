import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeTexts } from '../kernel/testing/fake-texts.ts';
import { actionsPoint, type ActionMeta } from './actions-point.ts';

test("a plug-in's actions reach the registry in one call, with default keys and texts in the locale, then English, then the literal", () => {
  const calls: ActionMeta[][] = [];
  const texts = fakeTexts(
    { en: { 'cmd.a.title': 'Open', 'cmd.b.title': 'Close' }, de: { 'cmd.a.title': 'Öffnen' } },
    'de',
  );
  const point = actionsPoint({ registerMany: (metas) => calls.push(metas) }, () => texts);
  const raw = [
    { id: 'a', icon: 5 },
    { id: 'b' },
    { id: 'c', title: 'Literal', when: 'chart' },
    { title: 'no id' },
    'junk',
  ];
  point.apply('p', point.normalize(raw, 'p'));
  const keys = (id: string) => ({
    titleKey: `cmd.${id}.title`,
    categoryKey: `cmd.${id}.category`,
    tooltipKey: `cmd.${id}.tooltip`,
    category: undefined,
    tooltip: undefined,
  });
  assert.deepEqual(calls, [
    [
      { id: 'a', ...keys('a'), title: 'Öffnen' },
      { id: 'b', ...keys('b'), title: 'Close' },
      { id: 'c', when: 'chart', ...keys('c'), title: 'Literal' },
    ],
  ]);
});

test('an action names a translation key, so it is refused while no translation service exists', () => {
  const point = actionsPoint({ registerMany: () => {} }, () => null);
  assert.throws(() => point.apply('p', point.normalize([{ id: 'go', title: 'Go' }], 'p')), {
    message: '[kernel] i18n key "cmd.go.title" provided for action:go.title, but I18N@1 is unavailable',
  });
});
