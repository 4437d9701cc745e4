// The page side of the host's command channel, injected at document start into every top
// frame (never into sub-frames). It defines two frozen globals:
//   __TESK_HOST__.invoke(command, args?, options?) -> Promise
//     args: an object of named arguments (sent as JSON), or an ArrayBuffer / typed array
//     sent unchanged as the raw body, with options.headers (an object of texts) beside it.
//     Resolves with the JSON answer (null included) or, for a command that answers bytes,
//     an ArrayBuffer; rejects with the command's error value (usually a text).
//   __TESK_HOST__.listen(event, handler) -> unlisten()
//     handler receives {event, payload} for every event the host sends to this page.
// Calls travel as POST requests to a private scheme that the host answers; bytes never pass
// through JSON or base64, and a raw body is posted as it is, never joined into a copy.
(() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__TESK_HOST__')) return;

  const endpoint = 'tesk-ipc://localhost/invoke';
  // The largest call the host takes (channel_message.h). A larger one is refused here, before
  // its bytes are handed to the host, which would refuse it anyway.
  const maxRequestBytes = 514 * 1024 * 1024;
  const tooLarge = 'the command request is larger than 514 MiB';
  const encoder = new TextEncoder();
  const listeners = new Map();

  const asBytes = (value) =>
    value instanceof ArrayBuffer
      ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);

  // A raw call posts the value's own bytes, its small header in the address; a JSON call
  // posts its header framed by its length (channel_message.h).
  const request = (command, args, options) => {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const header = JSON.stringify({ command, raw: true, headers: options.headers ?? {} });
      const body = asBytes(args);
      if (encoder.encode(header).length + body.length > maxRequestBytes) throw tooLarge;
      return { address: `${endpoint}?call=${encodeURIComponent(header)}`, body };
    }
    const header = encoder.encode(JSON.stringify({ command, args: args ?? {} }));
    if (4 + header.length > maxRequestBytes) throw tooLarge;
    const body = new Uint8Array(4 + header.length);
    new DataView(body.buffer).setUint32(0, header.length, true);
    body.set(header, 4);
    return { address: endpoint, body };
  };

  const invoke = async (command, args = {}, options = {}) => {
    const { address, body } = request(command, args, options);
    const response = await fetch(address, { method: 'POST', body, cache: 'no-store' });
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
