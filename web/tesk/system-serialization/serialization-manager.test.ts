// The serialization manager end to end in Node, with the workers' real sessions behind
// in-process workers: archives it writes are checked by unzip and Python's zipfile, archives
// Python writes are read back, and damaged documents are refused before any section changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chartSerializer, createChartSectionCodec, TeskChartStateImpl } from '../chart-model/api.ts';
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import { checkArchive, pythonZip, type PythonEntry } from '../workers/testing/archives.ts';
import { loopbackSaveWorker, loopbackUnzipWorker } from '../workers/testing/loopback-worker.ts';
import type { SerializablePlugin } from './api.ts';
import { parseUntrustedJson } from '../workers/document-validation.ts';
import { SerializationManagerImpl } from './serialization-manager.ts';

const profile = { perfDeviceClass: 'desktop', zipTileCompressionLevel: 3, tileRestoreBatchSize: 2 } as PlatformProfile;

function harness() {
  const lines: string[] = [];
  const events: string[] = [];
  const loadReports: number[] = [];
  const logger = {
    log: (m: string) => lines.push(m),
    debug: () => {},
    warn: (m: string) => lines.push(`warn: ${m}`),
    error: (m: string) => lines.push(`error: ${m}`),
  };
  const manager = new SerializationManagerImpl({
    logger: logger as never,
    bus: {
      publish: (topic: { name?: string } | string) =>
        events.push(typeof topic === 'string' ? topic : String(topic.name ?? topic)),
    } as never,
    profile: () => profile,
    createSaveWorker: loopbackSaveWorker,
    createUnzipWorker: () => loopbackUnzipWorker(),
    reportLoadBytes: (bytes) => loadReports.push(bytes),
    clock: () => new Date('2026-03-04T05:06:07.089Z'),
  });
  return { manager, lines, events, loadReports };
}

function section(
  name: string,
  priority: number,
  data: unknown,
  log: string[] = [],
  version = '1.0.0',
): SerializablePlugin {
  return {
    getPluginName: () => name,
    getSerializationPriority: () => priority,
    serialize: async () => ({ serializedData: { pluginName: name, version, data } }),
    deserialize: async (received) => {
      log.push(`${name} ${JSON.stringify(received)}`);
    },
  };
}

const fileOf = (bytes: Uint8Array) => new File([bytes as BlobPart], 'document.tesk');

test('a document round-trips through the archive in priority order, and unzip and Python read it', async () => {
  const chart = new TeskChartStateImpl({ section: createChartSectionCodec() });
  chart.resize({ cols: 3, rows: 2 } as never);
  const saving = harness();
  saving.manager.registerSerializablePlugin(section('TESK_PATTERN_LIBRARY@1', 10, { patterns: [] }));
  saving.manager.registerSerializablePlugin(chartSerializer(chart));
  saving.manager.registerSerializablePlugin(section('SYSTEM_CONFIG@1', 95, { documentId: 'd-1', language: null }));
  saving.manager.registerSerializablePlugin(section('@pv/store-layout-manager', 20, { panes: {} }));
  const collected = await saving.manager.collectDocument();
  assert.equal(
    collected.manifestJson,
    '{"version":"1.0.0","plugins":[{"name":"SYSTEM_CONFIG@1","version":"1.0.0"},{"name":"TESK_CHART_STATE@1","version":"1.0.0"},' +
      '{"name":"@pv/store-layout-manager","version":"1.0.0"},{"name":"TESK_PATTERN_LIBRARY@1","version":"1.0.0"}],' +
      '"layerCount":0,"createdAt":"2026-03-04T05:06:07.089Z","modifiedAt":"2026-03-04T05:06:07.089Z"}',
  );
  const blob = await saving.manager.writeDocument(collected);
  assert.equal(blob.type, 'application/zip');
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const checked = checkArchive(bytes);
  assert.deepEqual(
    checked.entries.map((entry) => [entry.name, entry.flags]),
    [
      ['manifest.json', 0x000c],
      ['document.json', 0x000c],
    ],
  );
  assert.equal(checked.entries[1]?.text, collected.documentJson);

  const loading = harness();
  const log: string[] = [];
  const restored = new TeskChartStateImpl({ section: createChartSectionCodec() });
  loading.manager.registerSerializablePlugin(section('@pv/store-layout-manager', 20, null, log));
  loading.manager.registerSerializablePlugin(chartSerializer(restored));
  loading.manager.registerSerializablePlugin(section('SYSTEM_CONFIG@1', 95, null, log));
  loading.manager.registerSerializablePlugin(section('TESK_SIM_STATE@1', 70, null, log));
  await loading.manager.deserializeDocument(fileOf(bytes));
  assert.deepEqual(log, [
    'SYSTEM_CONFIG@1 {"documentId":"d-1","language":null}',
    '@pv/store-layout-manager {"panes":{}}',
  ]);
  // The chart stamps its own save time; everything else comes back as it was.
  const withoutTimes = (record: unknown) => ({ ...(record as object), meta: null });
  assert.deepEqual(withoutTimes(restored.serialize()), withoutTimes(chart.serialize()));
  assert.equal(loading.events.length, 2);
  assert.ok(loading.lines.includes('No matching data found for plugin: Object'));
  assert.equal(loading.loadReports.at(-1), 0);
});

const manifestOf = (names: Array<[string, string]>) =>
  JSON.stringify({ version: '1.0.0', plugins: names.map(([name, version]) => ({ name, version })), layerCount: 0 });

test('archives from another writer load; bad ones are refused before any section is handed out', async () => {
  const good = JSON.stringify({ A: { pluginName: 'A', version: '1.0.0', data: { x: 1 } } });
  const cases: Array<{ what: string; entries: PythonEntry[]; error?: string; log?: string[]; warning?: string }> = [
    {
      what: 'document.json first, stored manifest, binaries last',
      entries: [
        { name: 'document.json', text: good },
        { name: 'manifest.json', text: manifestOf([['A', '1.0.0']]), stored: true },
      ],
      log: ['A {"x":1}'],
    },
    {
      what: 'a "__proto__" key never reaches a prototype',
      entries: [
        { name: 'manifest.json', text: manifestOf([['A', '1.0.0']]) },
        {
          name: 'document.json',
          text: '{"A":{"pluginName":"A","version":"1.0.0","data":{"__proto__":{"polluted":1},"y":2}}}',
        },
      ],
      log: ['A {"y":2}'],
    },
    {
      what: 'legacy section',
      entries: [
        { name: 'manifest.json', text: manifestOf([['A', '']]) },
        { name: 'document.json', text: '{"A":{"pluginName":"A","version":"","data":null}}' },
      ],
      log: ['A null'],
      warning: 'warn: Plugin "A" has empty version (legacy file); re-save to upgrade',
    },
    {
      what: 'manifest lists a missing section',
      entries: [
        {
          name: 'manifest.json',
          text: manifestOf([
            ['A', '1.0.0'],
            ['B', '1.0.0'],
          ]),
        },
        { name: 'document.json', text: good },
      ],
      error: '[system-serialization] manifest.json references plugin "B" missing from document.json',
    },
    {
      what: 'key mismatch',
      entries: [
        { name: 'manifest.json', text: manifestOf([['A', '1.0.0']]) },
        { name: 'document.json', text: '{"A":{"pluginName":"B","version":"1.0.0","data":1}}' },
      ],
      error: '[system-serialization] document.json entry key mismatch: key="A" pluginName="B"',
    },
    {
      what: 'file of an unknown section',
      entries: [
        { name: 'manifest.json', text: manifestOf([['A', '1.0.0']]) },
        { name: 'document.json', text: good },
        { name: 'plugins/Other/x.bin', zeros: 4 },
      ],
      error: '[system-serialization] Unknown plugin file path: plugins/Other/x.bin',
      log: ['A {"x":1}'],
    },
    {
      what: 'no manifest',
      entries: [{ name: 'document.json', text: good }],
      error: 'Missing JSON entries',
    },
  ];
  for (const { what, entries, error, log: expectedLog = [], warning } of cases) {
    const { manager, lines, loadReports } = harness();
    const log: string[] = [];
    manager.registerSerializablePlugin(section('A', 5, null, log));
    const loading = manager.deserializeDocument(fileOf(pythonZip(entries)));
    if (error) await assert.rejects(loading, { message: error }, what);
    else await loading;
    assert.deepEqual(log, expectedLog, what);
    if (warning) assert.ok(lines.includes(warning), what);
    assert.equal(loadReports.at(-1), 0, what);
  }
  assert.equal(({} as Record<string, unknown>).polluted, undefined);
  await assert.rejects(harness().manager.deserializeDocument(new File([], 'empty.tesk')), {
    message: '[system-serialization] Cannot load an empty file',
  });
});

test('collecting refuses a document no section or a wrong section would make', async () => {
  await assert.rejects(harness().manager.collectDocument(), { message: 'No serializable plugins registered' });
  const { manager } = harness();
  manager.registerSerializablePlugin({
    ...section('A', 1, 1),
    serialize: async () => ({ serializedData: { pluginName: 'B', version: '', data: 1 } }),
  });
  await assert.rejects(manager.collectDocument(), {
    message: 'Plugin name mismatch during serialize: expected A, got B',
  });
});

test('a "__proto__" key spelled with escapes is left out as well', () => {
  const parsed = parseUntrustedJson('{"a":{"\\u005f_proto__":{"x":1},"b":2}}') as { a: object };
  assert.deepEqual(Object.keys(parsed.a), ['b']);
  assert.equal(Object.getPrototypeOf(parsed.a), Object.prototype);
});
