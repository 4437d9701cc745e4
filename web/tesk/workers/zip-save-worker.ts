// Entry of the ZIP save worker (a module worker; see zip-save-session.ts). It stays alive
// between saves; each INIT begins a new archive. The same script serves as a piece worker of a
// large entry (PIECE).
import type { SaveRequest } from './protocol.ts';
import { workerScope } from './worker-scope.ts';
import { saveWorkerMessages } from './zip-save-session.ts';

const scope = workerScope();
const handle = saveWorkerMessages((message, transfer) => scope.postMessage(message, transfer ?? []));
scope.onmessage = (event) => handle(event.data as SaveRequest);
scope.postMessage({ type: 'BOOT' });
