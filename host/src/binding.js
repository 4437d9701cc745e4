// The page side of the host's command channel, injected at document start into every top
// frame (never into sub-frames). It defines two frozen globals:
//   __TESK_HOST__.invoke(command, args?, options?) -> Promise
//     args: an object of named arguments (sent as JSON), or an ArrayBuffer / typed array
//     sent unchanged as the raw body, with options.headers (an object of texts) beside it.
//     Resolves with the JSON answer (null included) or, for a command that answers bytes,
//     an ArrayBuffer; rejects with the command's error value (usually a text).
//   __TESK_HOST__.listen(event, handler) -> unlisten()
//     handler receives {event, payload} for every event the host sends to this page.
// Calls travel as POST bodies to a private scheme that the host answers; bytes never pass
// through JSON or base64.
(() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__TESK_HOST__')) return;

  const endpoint = 'tesk-ipc://localhost/invoke';
  // The largest call the host takes (channel_message.h). A larger one is refused here, before
  // its bytes are copied into the message and handed to the host, which would refuse it anyway.
  const maxRequestBytes = 514 * 1024 * 1024;
  const tooLarge = 'the command request is larger than 514 MiB';
  const encoder = new TextEncoder();
  const listeners = new Map();

  const asBytes = (value) =>
    value instanceof ArrayBuffer
      ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);

  const invoke = async (command, args = {}, options = {}) => {
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const header = raw ? { command, raw: true, headers: options.headers ?? {} } : { command, args: args ?? {} };
    const headerBytes = encoder.encode(JSON.stringify(header));
    const body = raw ? asBytes(args) : new Uint8Array(0);
    if (4 + headerBytes.length + body.length > maxRequestBytes) throw tooLarge;
    const message = new Uint8Array(4 + headerBytes.length + body.length);
    new DataView(message.buffer).setUint32(0, headerBytes.length, true);
    message.set(headerBytes, 4);
    message.set(body, 4 + headerBytes.length);

    const response = await fetch(endpoint, { method: 'POST', body: message, cache: 'no-store' });
    const type = response.headers.get('content-type') ?? '';
    if (type === 'application/octet-stream') return response.arrayBuffer();
    const text = await response.text();
    const value = text === '' ? null : JSON.parse(text);
    if (type === 'application/vnd.tesk.rejection+json') throw value;
    return value;
  };

  const listen = (event, handler) => {
    if (typeof handler !== 'function') throw new TypeError('listen needs a handler function');
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (message) => handler(message);
    listeners.get(event).add(entry);
    return () => {
      listeners.get(event)?.delete(entry);
    };
  };

  // Called by the host with the event name and its payload as JSON text.
  const deliver = (event, payloadText) => {
    const payload = JSON.parse(payloadText);
    for (const entry of [...(listeners.get(event) ?? [])]) {
      try {
        entry({ event, payload });
      } catch (error) {
        console.error(`[host] a listener of ${event} failed:`, error);
      }
    }
  };

  const fixed = { writable: false, configurable: false, enumerable: false };
  Object.defineProperty(window, '__TESK_HOST__', { ...fixed, value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, '__TESK_HOST_DELIVER__', { ...fixed, value: deliver });
})();
