// Entry of the worker that reads pasted written instructions (a module worker; see the import
// dialog's parse-client.ts): a text in, the parse result or its refusal out, so a long paste
// is read without holding the page thread.
import { ImportError, parseInstructions } from '../chart-instructions/api.ts';
import { workerScope } from './worker-scope.ts';

export type ParseRequest = { readonly id: number; readonly text: string };

const scope = workerScope();
scope.onmessage = (event) => {
  const { id, text } = event.data as ParseRequest;
  try {
    scope.postMessage({ id, ok: true, result: parseInstructions(text) });
  } catch (error) {
    if (error instanceof ImportError) scope.postMessage({ id, ok: false, key: error.key });
    else scope.postMessage({ id, ok: false, message: error instanceof Error ? error.message : String(error) });
  }
};
