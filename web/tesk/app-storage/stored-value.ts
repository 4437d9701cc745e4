// The one-byte kinds that tag every value the page keeps in the shell's binary stores, and the
// check that a value can be stored as JSON without being changed on the way.
// (Values in the browser database are stored untagged; only the native stores use these.)

export const StoredValueKind = Object.freeze({ Binary: 66, Json: 74 } as const);

export function encodeBinaryValue(buffer: ArrayBuffer | ArrayBufferView): Uint8Array {
  const bytes = toBytes(buffer);
  const out = new Uint8Array(bytes.length + 1);
  out[0] = StoredValueKind.Binary;
  out.set(bytes, 1);
  return out;
}

export function encodeJsonValue(value: unknown): Uint8Array {
  assertJsonStorable(value);
  const text = new TextEncoder().encode(JSON.stringify(value));
  const out = new Uint8Array(text.length + 1);
  out[0] = StoredValueKind.Json;
  out.set(text, 1);
  return out;
}

export function decodeBinaryValue(bytes: Uint8Array, label: string): ArrayBuffer {
  if (bytes[0] !== StoredValueKind.Binary) throw new Error(`${label} does not hold binary data`);
  return bytes.slice(1).buffer;
}

export function decodeJsonValue(bytes: Uint8Array, label: string): unknown {
  if (bytes[0] !== StoredValueKind.Json) throw new Error(`${label} does not hold a JSON value`);
  return JSON.parse(new TextDecoder('utf-8').decode(bytes.subarray(1)));
}

// Refuses what JSON.stringify would silently change or drop (NaN, undefined, class instances),
// naming the path of the first offending member.
export function assertJsonStorable(value: unknown, path = 'value'): void {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new Error(`${path} is ${value}, which JSON cannot store`);
    return;
  }
  if (Array.isArray(value)) {
    value.forEach((item, index) => assertJsonStorable(item, `${path}[${index}]`));
    return;
  }
  if (typeof value === 'object') {
    const proto = Object.getPrototypeOf(value);
    if (proto !== Object.prototype && proto !== null) {
      const name =
        typeof proto?.constructor === 'function' && proto.constructor.name
          ? proto.constructor.name
          : 'non-plain object';
      throw new Error(`${path} is a ${name}, which JSON cannot store`);
    }
    for (const [member, item] of Object.entries(value)) assertJsonStorable(item, `${path}.${member}`);
    return;
  }
  throw new Error(`${path} is ${typeof value}, which JSON cannot store`);
}

function toBytes(buffer: ArrayBuffer | ArrayBufferView): Uint8Array {
  if (buffer instanceof ArrayBuffer) return new Uint8Array(buffer);
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
}
