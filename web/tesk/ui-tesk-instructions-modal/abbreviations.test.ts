import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { translations } from './translations.ts';

// Stitch abbreviations in a text ("(k6)", "k2tog") are what the written instructions print in
// every language: a translation keeps them exactly as the English text has them.
const ABBREVIATION = /\((?:k|p|k2tog|ssk|yo)\d*\)/g;

test('every language keeps the stitch abbreviations of the English texts', () => {
  const folder = new URL('./locales/', import.meta.url);
  const english = translations.en!;
  const marked = Object.entries(english).filter(([, text]) => (text.match(ABBREVIATION) ?? []).length > 0);
  assert.ok(marked.length > 0);
  for (const file of readdirSync(folder).filter((name) => name.endsWith('.json'))) {
    const table = JSON.parse(readFileSync(new URL(file, folder), 'utf8')) as Record<string, string>;
    for (const [key, text] of marked) {
      for (const abbreviation of text.match(ABBREVIATION) ?? [])
        assert.ok(table[key]?.includes(abbreviation), `${file} ${key}: "${table[key]}" lacks ${abbreviation}`);
    }
  }
});
