// Checks that a style value written from outside (a raw override, a text inside an override
// expression) stays inside its one declaration of the root sheet and loads nothing from
// another origin. Answers the reason it is refused, or nothing when it may be written.
// It reads the value as the CSS tokenizer does: quoted texts and url() arguments are single
// tokens, so only outside them can ";", "{" or "}" end the declaration.

// Functions that take a quoted text as an address to load.
const LOADING_FUNCTIONS = new Set(['image-set', '-webkit-image-set', 'image', 'src', 'element', '-moz-element']);
const CLOSING: Readonly<Record<string, string>> = { ')': '(', ']': '[' };
// Stands for the page's origin where there is no page (relative addresses stay on it).
const PLACEHOLDER_ORIGIN = 'http://page.invalid';

export function unsafeStyleValueReason(value: unknown, origin?: string): string | undefined {
  const text = String(value);
  const refuse = (why: string) => `The style value ${JSON.stringify(text)} cannot be used: ${why}.`;

  if (text.includes('<')) return refuse('it holds "<", which no style value needs');
  if (text.includes('/*')) return refuse('it holds a comment, which could hide the end of its declaration');

  const brackets: string[] = [];
  let i = 0;
  while (i < text.length) {
    const ch = text[i]!;
    if (ch === '"' || ch === "'") {
      const end = stringEnd(text, i);
      if (end === undefined) return refuse('it has an unterminated quoted text');
      i = end;
    } else if (ch === ';' || ch === '{' || ch === '}') {
      // Inside a quoted text or a url() these are plain characters (a data: address has ";").
      return refuse(`it holds "${ch}", which could end its declaration`);
    } else if (ch === '\\') {
      return refuse('it has an escape outside a quoted text, which could hide a function name');
    } else if (ch === '(' || ch === '[') {
      brackets.push(ch);
      i++;
    } else if (ch === ')' || ch === ']') {
      if (brackets.pop() !== CLOSING[ch]) return refuse('its brackets are unbalanced');
      i++;
    } else if (/[A-Za-z_-]/.test(ch)) {
      let end = i;
      while (end < text.length && /[A-Za-z0-9_-]/.test(text[end]!)) end++;
      const name = text.slice(i, end).toLowerCase();
      i = end;
      if (text[i] !== '(') continue;
      if (LOADING_FUNCTIONS.has(name)) {
        return refuse(`it uses ${name}(), which loads an address; use url() with a data: or same-origin address`);
      }
      if (name === 'url') {
        const argument = urlArgument(text, i + 1);
        if (argument === undefined) return refuse('its url() is not closed');
        if (!isAllowedAddress(argument.address, origin)) {
          return refuse(
            `it loads ${JSON.stringify(argument.address)}, which is neither a data: address nor on this page's origin`,
          );
        }
        i = argument.end;
      }
    } else {
      i++;
    }
  }
  if (brackets.length > 0) return refuse('its brackets are unbalanced');
  return undefined;
}

// The index after the quoted text that starts at `start`, or nothing when it never closes
// (CSS ends a quoted text at an unescaped line break as well).
function stringEnd(text: string, start: number): number | undefined {
  const quote = text[start];
  let i = start + 1;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '\\') i += 2;
    else if (ch === quote) return i + 1;
    else if (ch === '\n' || ch === '\r' || ch === '\f') return undefined;
    else i++;
  }
  return undefined;
}

// The address inside url( … ), quoted or not, and the index after its ")".
function urlArgument(text: string, start: number): { address: string; end: number } | undefined {
  let i = start;
  while (/\s/.test(text[i] ?? '')) i++;
  let address: string;
  if (text[i] === '"' || text[i] === "'") {
    const end = stringEnd(text, i);
    if (end === undefined) return undefined;
    address = text.slice(i + 1, end - 1);
    i = end;
    while (/\s/.test(text[i] ?? '')) i++;
  } else {
    const close = text.indexOf(')', i);
    if (close < 0) return undefined;
    address = text.slice(i, close).trim();
    if (/["'(\s]/.test(address)) return undefined;
    i = close;
  }
  if (text[i] !== ')') return undefined;
  return { address, end: i + 1 };
}

function isAllowedAddress(address: string, origin: string | undefined): boolean {
  // CSS undoes escapes before it loads, so an escaped address could name another origin.
  if (address.includes('\\')) return false;
  if (/^\s*data:/i.test(address)) return true;
  const base = origin ?? PLACEHOLDER_ORIGIN;
  try {
    return new URL(address, `${base}/`).origin === new URL(base).origin;
  } catch {
    return false;
  }
}
