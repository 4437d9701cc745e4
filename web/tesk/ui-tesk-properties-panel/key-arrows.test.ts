import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyArrowLabel } from './key-arrows.ts';

test('a key arrow points the way its key steps in the layout, whatever arrow the text carried', () => {
  // [text, dir, weight, layout, label]
  const table: [string, 1 | -1, 'single' | 'double', 'ltr' | 'rtl', string][] = [
    ['← Prev Stitch', -1, 'single', 'ltr', '← Prev Stitch'],
    ['Next Stitch →', 1, 'single', 'ltr', 'Next Stitch →'],
    ['⇐ Prev Group', -1, 'double', 'ltr', '⇐ Prev Group'],
    ['Next Group ⇒', 1, 'double', 'ltr', 'Next Group ⇒'],
    // Right to left, ArrowLeft steps forward: next points left, back points right.
    ['الغرزة التالية →', 1, 'single', 'rtl', 'الغرزة التالية ←'],
    ['← الغرزة السابقة', -1, 'single', 'rtl', '→ الغرزة السابقة'],
    ['المجموعة التالية ⇐', 1, 'double', 'rtl', 'المجموعة التالية ⇐'],
    ['⇒المجموعة السابقة', -1, 'double', 'rtl', '⇒ المجموعة السابقة'],
    // A text written without its arrow, or with it on the other side, still gets one, once.
    ['Nächste Masche', 1, 'single', 'ltr', 'Nächste Masche →'],
    ['Vorherige Masche ←', -1, 'single', 'ltr', '← Vorherige Masche'],
  ];
  for (const [text, dir, weight, layout, label] of table) {
    assert.equal(keyArrowLabel(text, dir, weight, layout), label, `${text} (${layout})`);
  }
});
