import { test } from 'node:test';
import assert from 'node:assert/strict';
import { APPLICATION_LOCALES } from '../app-root/start-application.ts';
import { feedbackSeparator, pickerColumns } from './locale-dropdown.ts';

const codes = (columns: ReturnType<typeof pickerColumns>) => columns.map((column) => column.map((info) => info.code));

test("the application's fifteen locales fill three columns of five in picker order", () => {
  assert.deepEqual(codes(pickerColumns(APPLICATION_LOCALES)), [
    ['en', 'fr', 'de', 'es', 'it'],
    ['pt-PT', 'sv', 'ru', 'tr', 'ar'],
    ['zh-Hans', 'zh-Hant', 'ja', 'ko', 'vi'],
  ]);
  assert.deepEqual(codes(pickerColumns(['ja', 'en', 'de'])), [['en', 'de'], ['ja']], 'empty columns are dropped');
  assert.throws(
    () => pickerColumns(['en', 'xx', 'pt-BR']),
    new Error('ui-locale-dropdown: no picker column for xx, pt-BR'),
  );
});

test('the feedback text takes a blank before the address unless it ends with a full-width colon', () => {
  assert.equal(feedbackSeparator('Send translation feedback to'), ' ');
  assert.equal(feedbackSeparator('翻訳に関するご意見はこちらへ：'), '');
});
