import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ImportError, parseInstructions, type ImportWarning } from '../chart-instructions/api.ts';
import { I18nServiceImpl } from '../system-i18n/i18n-service.ts';
import { importMode, importRows, offeredCounts, preselectedCount } from './import-plan.ts';
import { importWarningText } from './import-warnings.ts';
import { translations } from './translations.ts';

test('a parse preselects its only count, else the suggested one, and offers at most twenty', () => {
  const single = parseInstructions('Row 1: k10.\nRow 2: p10.');
  assert.deepEqual(single.repeatAnalysis.validCounts, [10]);
  assert.equal(preselectedCount(single), 10);
  const repeating = parseInstructions(
    'Row 1 (RS): K2, p3, *k1, p1, repeat from *.\nRow 2: P2, k3, *p1, k1, repeat from *.',
  );
  assert.ok(repeating.repeatAnalysis.validCounts.length > 20);
  assert.equal(preselectedCount(repeating), repeating.repeatAnalysis.suggestedCount);
  assert.equal(offeredCounts(repeating).length, 20);
  assert.throws(() => parseInstructions('   '), ImportError);
});

test('rows repeat in order renumbered from one, and more than 2000 are refused before copying', () => {
  const { rows } = parseInstructions('Row 1: k4.\nRow 2: p4.\nRow 3: k4.');
  const twice = importRows(rows, 2);
  assert.ok(twice.ok);
  assert.deepEqual(
    twice.rows.map((row) => row.rowNumber),
    [1, 2, 3, 4, 5, 6],
  );
  assert.equal(twice.rows[3]!.beforeRepeat, rows[0]!.beforeRepeat);
  const many = Array.from({ length: 1500 }, () => rows[0]!);
  assert.deepEqual(importRows(many, 2), { ok: false, max: 2000, count: 3000 });
  assert.equal(importRows(many, 1).ok, true);
});

test('the import mode: round on request, a round chart imported flat becomes flat-rs-start', () => {
  assert.equal(importMode(true, 'flat-ws-start'), 'round');
  assert.equal(importMode(false, 'round'), 'flat-rs-start');
  assert.equal(importMode(false, 'flat-slide-rs-start'), 'flat-slide-rs-start');
});

test('warnings read in the language with rows or rounds named, pasted text kept as written', () => {
  const i18n = new I18nServiceImpl({
    appLocales: ['en'],
    locale: 'en',
    logger: { log: () => undefined, warn: () => undefined },
    root: null,
    settings: null,
  });
  i18n.registerNamespace('@tesk/ui-tesk-import-modal', translations);
  const context = { round: false, chartMode: 'flat-rs-start' as const, stitchLibrary: new Map(), i18n };
  const warn = (key: string, row: number, params: Record<string, string | number>): ImportWarning => ({
    row,
    token: '',
    detail: { kind: 'import', text: { key: `tesk_import.warn.${key}`, params } },
    message: '',
  });
  assert.equal(
    importWarningText(warn('unknown_stitch', 3, { token: '<img src=x onerror=alert(1)> {count}' }), context),
    'Row 3: Unrecognized stitch: "<img src=x onerror=alert(1)> {count}"',
  );
  assert.equal(
    importWarningText(warn('repeat_undefined', 4, { row: 4, source: 2 }), { ...context, round: true }),
    'Round 4 repeats round 2, which is not defined',
  );
  assert.equal(
    importWarningText(warn('rows_missing', 0, { from: 3, to: 5 }), context),
    'Rows 3–5 are not defined; later ones shift down in the chart',
  );
  assert.equal(importWarningText(warn('m1_default', 0, {}), context), 'Read "m1" as m1l (no direction given)');
});
