// The bytes of JSON text as the bounds scanner (json-bounds.ts) and the shape walk
// (json-shape.ts) read them: the delimiters' codes and what each byte is outside a text, where
// every byte that is no delimiter continues (or starts) a number or a literal.
export const QUOTE = 0x22;
export const BACKSLASH = 0x5c;
export const OPEN_BRACE = 0x7b;
export const CLOSE_BRACE = 0x7d;
export const OPEN_BRACKET = 0x5b;
export const CLOSE_BRACKET = 0x5d;
export const COMMA = 0x2c;
export const COLON = 0x3a;

export const BYTE_SCALAR = 0;
export const BYTE_SPACE = 1;
export const BYTE_QUOTE = 2;
export const BYTE_OPEN = 3;
export const BYTE_CLOSE = 4;
export const BYTE_COMMA = 5;
export const BYTE_COLON = 6;

export const BYTE_KINDS = (() => {
  const kinds = new Uint8Array(256);
  for (const byte of [0x20, 0x0a, 0x0d, 0x09]) kinds[byte] = BYTE_SPACE;
  kinds[COLON] = BYTE_COLON;
  kinds[QUOTE] = BYTE_QUOTE;
  kinds[OPEN_BRACE] = BYTE_OPEN;
  kinds[OPEN_BRACKET] = BYTE_OPEN;
  kinds[CLOSE_BRACE] = BYTE_CLOSE;
  kinds[CLOSE_BRACKET] = BYTE_CLOSE;
  kinds[COMMA] = BYTE_COMMA;
  return kinds;
})();

// A name is read as a parser reads the text: a leading U+FEFF is a character of the name.
export const nameDecoder = new TextDecoder('utf-8', { ignoreBOM: true });
