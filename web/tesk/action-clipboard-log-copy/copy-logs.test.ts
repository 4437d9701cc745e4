import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import { copyLogs } from './copy-logs.ts';

test('an empty log leaves the clipboard alone; a refusing clipboard falls back to the copy command', async () => {
  const written: string[] = [];
  const removed: string[] = [];
  const fakeDocument = {
    body: { append: () => undefined },
    execCommand: (command: string) => command === 'copy',
    createElement: () => ({
      value: '',
      style: {},
      focus: () => undefined,
      select: () => undefined,
      remove: () => removed.push('area'),
    }),
  } as unknown as Document;
  const logger = recordingLogger();
  await copyLogs(
    '  \n',
    { clipboard: { writeText: async (text) => void written.push(text) }, document: fakeDocument },
    logger,
  );
  assert.deepEqual(written, []);
  await copyLogs(
    'line',
    { clipboard: { writeText: () => Promise.reject(new Error('denied')) }, document: fakeDocument },
    logger,
  );
  await copyLogs('line', { clipboard: undefined, document: fakeDocument }, logger);
  assert.deepEqual(logger.lines, [
    'log: No logs available to copy',
    'error: Failed to copy logs to clipboard',
    'log: Application logs copied to clipboard (fallback method)',
    'warn: Clipboard API not available',
    'log: Application logs copied to clipboard (fallback method)',
  ]);
  assert.deepEqual(removed, ['area', 'area'], 'the temporary area goes each time');
});
