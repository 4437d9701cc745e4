// The system configuration: its initial record, and the clamped, forgiving load of its section.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KNOWN_LOCALES } from '../system-i18n/api.ts';
import { galleryShortId, SystemConfigServiceImpl, type ConfigEnvironment } from './system-config.ts';

function config(overrides: Partial<ConfigEnvironment> = {}) {
  let next = 0;
  const logs: string[] = [];
  const service = new SystemConfigServiceImpl(
    {
      locales: KNOWN_LOCALES,
      newId: () => `id-${++next}`,
      search: '',
      apiBaseUrl: '',
      canvas: { dpi: 300, width: 3000, height: 2400 },
      colorSpace: () => 'srgb',
      ...overrides,
    },
    { log: (m: string) => logs.push(m) } as never,
  );
  return { service, logs };
}

test('the gallery parameter counts only when it is six letters or digits', () => {
  const cases: Array<[string, string | undefined]> = [
    ['?gallery=ab12CD', 'ab12CD'],
    ['?gallery=ab12C', undefined],
    ['?gallery=ab12CDe', undefined],
    ['?gallery=ab-2CD', undefined],
    ['', undefined],
  ];
  for (const [search, expected] of cases) assert.equal(galleryShortId(search), expected, search);
});

test('the initial record takes the page data and rounds the tile grid up', () => {
  const state = config().service.getState();
  assert.equal(state.apiBaseUrl, '');
  assert.equal(config({ apiBaseUrl: undefined }).service.getState().apiBaseUrl, '/api');
  assert.deepEqual(state.tileGrid, { width: 3072, height: 2560, tilesX: 12, tilesY: 10 });
});

test('a loaded section is clamped, and what cannot be read keeps the current value', async () => {
  const { service } = config();
  service.setLanguage('pt-PT');
  assert.throws(() => service.setLanguage('pt'), { message: 'Invalid language locale: pt' });
  const first = (await service.serialize()).serializedData;
  const second = (await service.serialize()).serializedData;
  assert.equal((first.data as { documentId: string }).documentId, (second.data as { documentId: string }).documentId);
  assert.deepEqual(Object.keys(first.data as object), [
    'documentId',
    'activePrimaryColor',
    'activeSecondaryColor',
    'dpi',
    'canvas',
    'tileGrid',
    'canvasBackgroundAlpha',
    'documentColorSpace',
    'zoom',
    'language',
  ]);
  await service.deserialize({
    documentId: '   ',
    dpi: 5000,
    language: 'xx',
    zoom: { scrubPxPerStep: 99.7, wheelStepMultiplier: 'x' },
  });
  let state = service.getState();
  assert.equal(state.documentId, 'id-2');
  assert.equal(state.dpi, 1200);
  assert.equal(state.language, 'pt-PT');
  assert.deepEqual(state.zoom, { scrubPxPerStep: 16, wheelStepMultiplier: 2, trackpadPinchStepMultiplier: 2 });
  await service.deserialize({
    documentId: ' doc ',
    dpi: '300',
    language: null,
    canvasBackgroundAlpha: 3,
    documentColorSpace: 'rec2020',
  });
  state = service.getState();
  assert.equal(state.documentId, 'doc');
  assert.equal(state.dpi, 1200);
  assert.equal(state.language, undefined);
  assert.equal(state.canvasBackgroundAlpha, 1);
  assert.equal(state.documentColorSpace, 'srgb');
});
