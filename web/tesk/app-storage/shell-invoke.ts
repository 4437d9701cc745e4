// The shell's command call as the storage clients use it. Arguments go as JSON, or as raw
// bytes (the request body) with headers in the options; the answer is the decoded JSON, or the
// raw bytes of a command that answers bytes. A command's error rejects the promise.
export interface ShellInvokeOptions {
  headers?: Record<string, string>;
}

export type ShellInvoke = (
  command: string,
  args?: Record<string, unknown> | Uint8Array | ArrayBuffer,
  options?: ShellInvokeOptions,
) => Promise<unknown>;
