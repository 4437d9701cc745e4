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
// through JSON or base64, and a raw body is posted as it is, never joined into a copy. A raw
// body larger than one part is posted in parts, one after the other, which the host joins:
// the web engine then copies one part at a time, not the whole value. A bytes answer larger
// than one part comes back the same way: the host answers with a notice of its parts, fetched
// here one after the other into one buffer, which the caller receives.
(() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__TESK_HOST__')) return;

  const endpoint = 'tesk-ipc://localhost/invoke';
  // The largest call the host takes (channel_message.h). A larger one is refused here, before
  // its bytes are handed to the host, which would refuse it anyway.
  const maxRequestBytes = 514 * 1024 * 1024;
  const tooLarge = 'the command request is larger than 514 MiB';
  // The largest JSON call the host parses (channel_message.h).
  const maxJsonBytes = 64 * 1024 * 1024;
  const jsonTooLarge = "the command request's JSON is larger than 64 MiB";
  // The size of a part of a parted raw call (channel_message.h).
  const partBytes = 8 * 1024 * 1024;
  const encoder = new TextEncoder();
  const listeners = new Map();

  const asBytes = (value) =>
    value instanceof ArrayBuffer
      ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);

  const rawAddress = (header) => `${endpoint}?call=${encodeURIComponent(JSON.stringify(header))}`;

  // A JSON call posts its header framed by its length (channel_message.h).
  const framed = (header) => {
    const text = encoder.encode(JSON.stringify(header));
    if (text.length > maxJsonBytes) throw jsonTooLarge;
    const body = new Uint8Array(4 + text.length);
    new DataView(body.buffer).setUint32(0, text.length, true);
    body.set(text, 4);
    return body;
  };

  const post = async (address, body) => {
    const response = await fetch(address, { method: 'POST', body, cache: 'no-store' });
    const type = response.headers.get('content-type') ?? '';
    if (type === 'application/octet-stream') return response.arrayBuffer();
    const text = await response.text();
    const value = text === '' ? null : JSON.parse(text);
    if (type === 'application/vnd.tesk.rejection+json') throw value;
    if (type === 'application/vnd.tesk.parts+json') return fetchParts(value);
    return value;
  };

  // A large bytes answer the host holds: its parts, each asked for once the one before it came,
  // read as they stream in straight into one buffer of the whole size, so no part is held whole
  // beside it.
  const fetchParts = async ({ id, total }) => {
    const whole = new Uint8Array(total);
    const broken = 'the answer came back in parts that do not add up';
    for (let index = 0, at = 0; at < total; index++) {
      const body = framed({ answer: { id, index } });
      const response = await fetch(endpoint, { method: 'POST', body, cache: 'no-store' });
      if (response.headers.get('content-type') !== 'application/octet-stream') throw JSON.parse(await response.text());
      const reader = response.body.getReader();
      const from = at;
      for (let read = await reader.read(); !read.done; read = await reader.read()) {
        if (read.value.length > total - at) throw broken;
        whole.set(read.value, at);
        at += read.value.length;
      }
      if (at === from) throw broken;
    }
    return whole.buffer;
  };

  // The host joins one parted call of a page at a time, so they queue here.
  let partedTail = Promise.resolve();
  const postInParts = (header, body) => {
    const sent = partedTail.then(async () => {
      let answer = null;
      for (let index = 0, at = 0; at < body.length; index++, at += partBytes) {
        const part = { index, total: body.length };
        answer = await post(rawAddress({ ...header, part }), body.subarray(at, at + partBytes));
      }
      return answer;
    });
    partedTail = sent.catch(() => undefined);
    return sent;
  };

  // A raw call posts the value's own bytes, its small header in the address.
  const rawCall = (command, value, headers) => {
    const header = { command, raw: true, headers };
    const body = asBytes(value);
    if (encoder.encode(JSON.stringify(header)).length + body.length > maxRequestBytes) throw tooLarge;
    return body.length > partBytes ? postInParts(header, body) : post(rawAddress(header), body);
  };

  const invoke = async (command, args = {}, options = {}) => {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) return rawCall(command, args, options.headers ?? {});
    return post(endpoint, framed({ command, args: args ?? {} }));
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
