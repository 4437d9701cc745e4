// Entry of the ZIP unzip worker (a module worker; see zip-unzip-session.ts). It stays alive
// between reads; each OPEN begins a new archive.
import type { UnzipRequest } from './protocol.ts';
import { sessionPerJob } from './worker-sessions.ts';
import { workerScope } from './worker-scope.ts';
import { ZipUnzipSession } from './zip-unzip-session.ts';

const scope = workerScope();
const handle = sessionPerJob<UnzipRequest>(
  'OPEN',
  () => new ZipUnzipSession((message, transfer) => scope.postMessage(message, transfer ?? [])),
);
scope.onmessage = (event) => handle(event.data);
scope.postMessage({ type: 'BOOT' });
