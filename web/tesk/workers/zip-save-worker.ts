// Entry of the ZIP save worker (a module worker; see zip-save-session.ts). It stays alive
// between saves; each INIT begins a new archive.
import type { SaveRequest } from './protocol.ts';
import { sessionPerJob } from './worker-sessions.ts';
import { workerScope } from './worker-scope.ts';
import { ZipSaveSession } from './zip-save-session.ts';

const scope = workerScope();
const handle = sessionPerJob<SaveRequest>(
  'INIT',
  () => new ZipSaveSession((message, transfer) => scope.postMessage(message, transfer ?? [])),
);
scope.onmessage = (event) => handle(event.data);
scope.postMessage({ type: 'BOOT' });
