// Entry of the ZIP save worker (a module worker; see zip-save-session.ts).
import { workerScope } from './worker-scope.ts';
import { ZipSaveSession } from './zip-save-session.ts';

const scope = workerScope();
const session = new ZipSaveSession((message, transfer) => scope.postMessage(message, transfer ?? []));
scope.onmessage = (event) => session.handle(event.data);
