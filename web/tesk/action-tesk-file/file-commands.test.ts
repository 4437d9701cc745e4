import { test } from 'node:test';
import assert from 'node:assert/strict';
import { UnsupportedChartVersionError } from '../chart-model/api.ts';
import { SaveInProgressError, timestampedFileName } from '../native-shell/api.ts';
import { OperationTimeoutError } from '../system-coordinator/api.ts';
import { RollbackFailure, openSizeRefusal } from '../system-tesk-document-lifecycle/api.ts';
import { translations as openFailureTexts } from '../system-tesk-document-lifecycle/translations.ts';
import { FileRefusedError } from '../workers/api.ts';
import { failedOpen, fileCommandDefs, type FileCommandDeps } from './file-commands.ts';
import { openFailureKind } from '../system-tesk-document-lifecycle/open-failure.ts';

function rig(overrides: Partial<FileCommandDeps> = {}) {
  const log: string[] = [];
  const deps: FileCommandDeps = {
    lifecycle: {
      openFile: async () => undefined,
      saveDocument: async () => new Blob(['PK']),
      resetDocument: async () => undefined,
    },
    saveBlob: async (_blob, name) => void log.push(`saved ${name}`),
    fileName: () => 'tesk_x.tesk',
    chooseFile: async () => null,
    dialog: () => null,
    publishDesignCommit: (reason) => log.push(`commit ${reason}`),
    notifyError: (message, duration) => log.push(`error ${message} ${duration}`),
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    logger: { error: (message) => log.push(message) },
    reportOpenFailure: (_error, context) => log.push(`report ${JSON.stringify(context)}`),
    ...overrides,
  };
  const defs = new Map(fileCommandDefs(deps).map((def) => [def.id, def]));
  const run = async (id: string, arg?: unknown) => defs.get(id)!.handler(arg);
  return { log, run, defs };
}

test('every open failure maps to one of four texts', () => {
  const cases: Array<[unknown, string]> = [
    [new OperationTimeoutError('tesk.file.open', 30000), 'open_busy'],
    [new UnsupportedChartVersionError(6), 'open_newer'],
    [new Error('Unsupported file format version: 2'), 'open_newer'],
    [new RollbackFailure(new Error('a'), new Error('b')), 'rollback_failed'],
    [new Error('Invalid Tesk archive: missing manifest.json or document.json'), 'open_failed'],
    ['a thrown text', 'open_failed'],
  ];
  for (const [error, kind] of cases) assert.equal(openFailureKind(error), kind, String(error));
});

test('a file refused for its size is shown with its reason, in the words of the log', () => {
  const MIB = 1024 * 1024;
  const english = openFailureTexts.en!;
  const fill = (key: string, values: Record<string, string> = {}) =>
    english[key]!.replace(/\{(\w+)\}/g, (_, name: string) => values[name] ?? `{${name}}`);
  const refusals = [
    openSizeRefusal(193 * MIB, Uint8Array.of(0x7b)),
    openSizeRefusal(513 * MIB, Uint8Array.of(80, 75)),
    // As a worker's refusal arrives: its code and values.
    new FileRefusedError({ code: 'section_weight', values: { section: 'TESK_CHART_STATE@1', mib: '384' } }),
    new FileRefusedError({ code: 'entry_sections', values: { entry: 'document.json', limit: '64' } }),
  ];
  for (const refusal of refusals) {
    const shown: string[] = [];
    const deps = { logger: { error: () => undefined }, reportOpenFailure: () => undefined, t: fill };
    failedOpen({ ...deps, notifyError: (message) => shown.push(message) }, refusal, {
      source: 'test',
      fileName: 'x',
      fileSize: 1,
    });
    assert.deepEqual(shown, [refusal!.message]);
  }
  assert.equal(
    refusals[0]!.message,
    'The chart file is 193 MiB, larger than the 192 MiB any chart takes; it was not opened.',
  );
});

test('the guarded open answers false with one notification and a report; a cancelled chooser shows nothing', async () => {
  const busy = new OperationTimeoutError('tesk.file.open', 30000);
  const { log, run } = rig({
    lifecycle: {
      openFile: async () => Promise.reject(busy),
      saveDocument: async () => new Blob(),
      resetDocument: async () => undefined,
    },
  });
  assert.equal(await run('tesk.file.openPicker'), false);
  assert.deepEqual(log, []);
  const file = new File(['xx'], 'chart.tesk');
  assert.equal(await run('tesk.file.openFromSystem', file), false);
  assert.deepEqual(log, [
    'Open chart failed:',
    'report {"source":"tesk-open-system","fileName":"chart.tesk","fileSize":2,"timeout":true}',
    'error tesk_file.open_busy 6000',
  ]);
  await assert.rejects(
    run('tesk.file.open', file),
    (error) => error === busy,
    'the plain open leaves failures to its caller',
  );
});

test('a failed save rejects and is shown; a good one is saved under the timestamped name', async () => {
  const failing = rig({ saveBlob: async () => Promise.reject(new Error('Save failed: 500')) });
  await assert.rejects(failing.run('tesk.file.save'), { message: 'Save failed: 500' });
  assert.deepEqual(failing.log, ['error tesk_file.save_failed {"reason":"Save failed: 500"} 6000']);
  const busy = rig({ saveBlob: async () => Promise.reject(new SaveInProgressError()) });
  await assert.rejects(busy.run('tesk.file.save'), SaveInProgressError);
  assert.deepEqual(busy.log, ['error tesk_file.save_in_progress 6000']);
  const good = rig();
  await good.run('tesk.file.save');
  assert.deepEqual(good.log, ['saved tesk_x.tesk']);
  assert.equal(
    timestampedFileName('tesk', 'tesk', new Date('2025-03-04T05:06:07.890Z')),
    'tesk_2025-03-04T05-06-07.tesk',
  );
});

test('a dialog that does not exist yet refuses with a sentence; the export commands publish the design commit first', async () => {
  const { log, run } = rig();
  await assert.rejects(run('tesk.file.saveModal'), {
    message: 'The save and load dialog is not available in this version.',
  });
  await assert.rejects(run('tesk.file.exportModal', 'pdf'), /chart export dialog/);
  const shown: unknown[] = [];
  const withDialogs = rig({ dialog: () => ({ show: (arg) => shown.push(arg) }) });
  await withDialogs.run('tesk.file.exportModal', 'pdf');
  await withDialogs.run('tesk.file.exportText');
  assert.deepEqual(shown, ['pdf', undefined]);
  assert.deepEqual(withDialogs.log, ['commit exportModal', 'commit exportText']);
  assert.deepEqual(log, ['commit exportModal']);
});

test('a handed-over document is judged by its size and its first bytes', () => {
  const MIB = 1024 * 1024;
  const text = new TextEncoder().encode('{}');
  const zip = Uint8Array.of(0x50, 0x4b, 3, 4);
  // Which cap holds follows the first two bytes: a plain chart file's, or an archive's.
  assert.equal(
    openSizeRefusal(193 * MIB, text)?.message,
    'The chart file is 193 MiB, larger than the 192 MiB any chart takes; it was not opened.',
  );
  assert.equal(openSizeRefusal(192 * MIB, text), null);
  assert.equal(openSizeRefusal(200 * MIB, zip), null);
  assert.match(openSizeRefusal(513 * MIB, zip)?.message ?? '', /larger than 512 MiB/);
});
