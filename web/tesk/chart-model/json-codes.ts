// The JSON characters the chart file readers look for, as character codes (equal to their UTF-8
// bytes: all are ASCII).
export const OPEN_BRACE = 0x7b;
export const CLOSE_BRACE = 0x7d;
export const OPEN_BRACKET = 0x5b;
export const CLOSE_BRACKET = 0x5d;
export const QUOTE = 0x22;
export const BACKSLASH = 0x5c;
export const COMMA = 0x2c;
export const COLON = 0x3a;
export const LETTER_C = 0x63;
export const DIGIT_0 = 0x30;
export const DIGIT_9 = 0x39;

/** JSON's white space: space, line feed, carriage return, tab. */
export function isJsonSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}
