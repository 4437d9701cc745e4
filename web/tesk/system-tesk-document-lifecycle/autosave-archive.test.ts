// The autosave through the real serialization manager and its kept save worker: an autosave
// whose compression or store write fails leaves the previous autosave as it was, and the next
// one is a whole archive again, written by a fresh worker.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import { SerializationManagerImpl } from '../system-serialization/serialization-manager.ts';
import { checkArchive } from '../workers/testing/archives.ts';
import { LoopbackWorker, loopbackUnzipWorker } from '../workers/testing/loopback-worker.ts';
import { sessionPerJob } from '../workers/worker-sessions.ts';
import { ZipSaveSession } from '../workers/zip-save-session.ts';
import { AUTOSAVE_KEY } from './document-lifecycle.ts';
import { makeRig } from './testing.ts';

const profile = { perfDeviceClass: 'desktop', zipTileCompressionLevel: 3, tileRestoreBatchSize: 2 } as PlatformProfile;
const quiet = { log: () => {}, debug: () => {}, warn: () => {}, error: () => {} };

type Failure = 'none' | 'deflate error' | 'worker crash';

test('a failed compression or store write keeps the previous autosave whole', async () => {
  let failure: Failure = 'none';
  let workers = 0;
  // The real save session, which fails its next piece of bytes as told: with an error answer, or
  // by throwing, which the page sees as the worker's crash.
  const saveWorker = () => {
    workers += 1;
    return new LoopbackWorker((reply) => {
      setTimeout(() => reply({ type: 'BOOT' }), 0);
      const handle = sessionPerJob('INIT', () => new ZipSaveSession(reply));
      return (message: { type: string }) => {
        if (message.type === 'CHUNK' && failure === 'deflate error')
          return reply({ type: 'ERROR', message: 'deflate ran out of memory' });
        if (message.type === 'CHUNK' && failure === 'worker crash') throw new Error('out of memory');
        handle(message as never);
      };
    });
  };
  const rig = makeRig({
    configure: (deps) => {
      const manager = new SerializationManagerImpl({
        logger: quiet as never,
        bus: { publish: () => {} } as never,
        profile: () => profile,
        createSaveWorker: saveWorker,
        createUnzipWorker: () => loopbackUnzipWorker(),
        reportLoadBytes: () => {},
      });
      for (const section of deps.serialization.getSerializablePlugins()) manager.registerSerializablePlugin(section);
      deps.serialization = manager;
    },
  });
  await rig.lifecycle.initialize();
  const yarn = rig.chart.yarns[0]!.id;
  const stored = () => new Uint8Array(rig.store.values.get(`SERIALIZED_BLOB/${AUTOSAVE_KEY}`) as ArrayBuffer);

  rig.chart.setStitch(0, 0, 'purl', yarn);
  await rig.lifecycle.flushAutosave();
  const first = stored();
  assert.equal(workers, 1);

  const cases: Array<{ failure: Failure; failWrites: boolean; message: RegExp }> = [
    { failure: 'deflate error', failWrites: false, message: /deflate ran out of memory/ },
    { failure: 'worker crash', failWrites: false, message: /ZIP worker crashed/ },
    { failure: 'none', failWrites: true, message: /the disk is full/ },
  ];
  for (const [index, { failure: kind, failWrites, message }] of cases.entries()) {
    failure = kind;
    rig.store.failWrites = failWrites;
    rig.chart.setStitch(index + 1, 0, 'purl', yarn);
    await assert.rejects(rig.lifecycle.flushAutosave(), message, kind);
    assert.deepEqual(stored(), first, kind);
    assert.match(rig.lifecycle.autosaveError() ?? '', message, kind);
  }

  failure = 'none';
  rig.store.failWrites = false;
  await rig.lifecycle.flushAutosave();
  assert.equal(rig.lifecycle.autosaveError(), null);
  // Each failed compression replaced the worker; the failed write did not need to.
  assert.equal(workers, 3);
  const checked = checkArchive(stored());
  assert.equal(checked.bad, null);
  assert.match(checked.unzipTest, /No errors detected/);
  const chart = JSON.parse(checked.entries.find((entry) => entry.name === 'document.json')!.text)['TESK_CHART_STATE@1'];
  assert.deepEqual(
    [0, 1, 2, 3].map((col) => chart.data.rows[0][col].s),
    ['purl', 'purl', 'purl', 'purl'],
  );
});
