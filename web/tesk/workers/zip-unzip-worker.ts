// Entry of the ZIP unzip worker (a module worker; see zip-unzip-session.ts).
import { workerScope } from './worker-scope.ts';
import { ZipUnzipSession } from './zip-unzip-session.ts';

const scope = workerScope();
const session = new ZipUnzipSession((message, transfer) => scope.postMessage(message, transfer ?? []));
scope.onmessage = (event) => session.handle(event.data);
