// Patterns brought in from a saved document go through the real serialization manager (the
// unzip worker's session in-process): the library's section comes back, the document's
// sections are handed to nobody, and an archive without the library carries none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StoreSweep } from '../chart-model/api.ts';
import { TeskPatternSetError, readPatternSetFile } from '../stitch-patterns/api.ts';
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import { SerializationManagerImpl } from '../system-serialization/serialization-manager.ts';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import { pythonZip } from '../workers/testing/archives.ts';
import { loopbackSaveWorker, loopbackUnzipWorker } from '../workers/testing/loopback-worker.ts';
import { recoveryRefusal } from '../ui-tesk-pattern-modal/pattern-files.ts';
import { containerSectionsReader } from './container-reader.ts';
import { TeskPatternLibraryImpl, type PatternStore } from './pattern-library.ts';
import { patternLibrarySerializer } from './pattern-section.ts';

function manager() {
  return new SerializationManagerImpl({
    logger: recordingLogger(),
    bus: { publish: () => {} } as never,
    profile: () =>
      ({ perfDeviceClass: 'desktop', zipTileCompressionLevel: 3, tileRestoreBatchSize: 2 }) as PlatformProfile,
    createSaveWorker: loopbackSaveWorker,
    createUnzipWorker: () => loopbackUnzipWorker(),
    reportLoadBytes: () => {},
  });
}

function memoryStore(): PatternStore {
  const values = new Map<string, unknown>();
  return {
    getAll: async () => [...values.values()] as never,
    put: async (pattern) => void values.set(pattern.id, pattern),
    delete: async (id) => void values.delete(id),
  };
}

test('a saved document yields its pattern library through the container; other archives carry none', async () => {
  const library = new TeskPatternLibraryImpl(memoryStore(), new StoreSweep());
  await library.save({ id: 'custom-1', name: 'Mine', block: [['2/2 LC', null, null, null, 'purl']] });
  const saving = manager();
  saving.registerSerializablePlugin(patternLibrarySerializer(library, () => {}));
  const document = await saving.writeDocument(await saving.collectDocument());

  const reading = manager();
  const told: unknown[] = [];
  reading.registerSerializablePlugin({
    getPluginName: () => 'TESK_PATTERN_LIBRARY@1',
    getSerializationPriority: () => 10,
    serialize: async () => ({ serializedData: { pluginName: 'TESK_PATTERN_LIBRARY@1', version: '1.0.0', data: null } }),
    deserialize: async (data) => void told.push(data),
  });
  const reader = containerSectionsReader(reading);
  assert.deepEqual(await readPatternSetFile(document, reader), library.export());
  assert.deepEqual(told, [], 'reading patterns opens no document');

  const noDocument = new Blob([pythonZip([{ name: 'readme.txt', text: 'hello' }]) as BlobPart]);
  await assert.rejects(readPatternSetFile(noDocument, reader), TeskPatternSetError);
  const chartOnly = manager();
  chartOnly.registerSerializablePlugin({
    getPluginName: () => 'TESK_CHART_STATE@1',
    getSerializationPriority: () => 80,
    serialize: async () => ({ serializedData: { pluginName: 'TESK_CHART_STATE@1', version: '1.0.0', data: {} } }),
    deserialize: async () => {},
  });
  const chartDocument = await chartOnly.writeDocument(await chartOnly.collectDocument());
  await assert.rejects(readPatternSetFile(chartDocument, reader), TeskPatternSetError);
  const damaged = new Blob([new Uint8Array([0x50, 0x4b, 3, 4, 0, 0])]);
  await assert.rejects(readPatternSetFile(damaged, reader), (error: Error) => !(error instanceof TeskPatternSetError));
});

test('a document whose library or chart is shaped past any real one is refused with the sentence naming it', async () => {
  const reader = containerSectionsReader(manager());
  const LIBRARY = 'TESK_PATTERN_LIBRARY@1';
  const CHART = 'TESK_CHART_STATE@1';
  const document = (sections: Record<string, string>) => {
    const names = Object.keys(sections);
    const manifest = { version: '1.0.0', plugins: names.map((name) => ({ name, version: '1.0.0' })) };
    const body = names.map((name) => `"${name}":{"pluginName":"${name}","version":"1.0.0","data":${sections[name]}}`);
    const archive = pythonZip([
      { name: 'manifest.json', text: JSON.stringify(manifest) },
      { name: 'document.json', text: `{${body.join(',')}}` },
    ]);
    return new Blob([archive as BlobPart]);
  };
  const many = (count: number, value: string) => `[${Array(count).fill(value).join(',')}]`;
  const cases: Array<[Record<string, string>, string, string]> = [
    [
      { [LIBRARY]: `{"version":1,"patterns":${many(10_001, '{}')}}` },
      'The pattern library in the file holds more than 10,000 patterns, more than any pattern library holds; the file was not opened.',
      'library_patterns',
    ],
    [
      // The recovery reads every section: the chart beside the library is bounded as well.
      { [CHART]: `{"rows":[${many(1_001, '{}')}]}`, [LIBRARY]: '{"version":1,"patterns":[]}' },
      'A row of the chart in the file holds more than 1,000 cells, more than any chart row holds; the file was not opened.',
      'chart_row_cells',
    ],
  ];
  for (const [sections, message, code] of cases) {
    const error = await readPatternSetFile(document(sections), reader).then(
      () => assert.fail('read'),
      (refusal: unknown) => refusal,
    );
    assert.equal((error as Error).message, message);
    // The dialog shows the refusal's own sentence, in the user's language.
    assert.deepEqual(recoveryRefusal(error), {
      key: `tesk_file.refused.${code}`,
      params: { limit: message.match(/[\d,]+/)![0] },
    });
  }
});
