import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gridIntervalFromText, mainInfoPageUrl } from './info-settings.ts';

test('Grid Every sends an integer within 2..50 and nothing for text', () => {
  const table: [string, number | null][] = [
    ['1', 2],
    ['80', 50],
    ['12.7', 12],
    ['text', null],
    ['', null],
  ];
  for (const [text, interval] of table) assert.equal(gridIntervalFromText(text), interval, text);
});

test("the maker's page is linked only when the build knows its site", () => {
  assert.equal(mainInfoPageUrl(''), '');
  assert.equal(mainInfoPageUrl('https://maker.example/'), 'https://maker.example/app/tesk');
});
