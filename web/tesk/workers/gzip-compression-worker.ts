// Entry of the gzip worker of the undo history (a module worker; see gzip-session.ts). A
// message of an unknown type is thrown out of the handler, which the page sees as the worker's
// error event.
import { handleGzipMessage } from './gzip-session.ts';
import { workerScope } from './worker-scope.ts';

const scope = workerScope();
scope.onmessage = (event) => {
  void handleGzipMessage(event.data, (message, transfer) => scope.postMessage(message, transfer ?? []));
};
scope.postMessage({ type: 'BOOT' });
