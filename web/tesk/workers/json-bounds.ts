// Bounds on what a JSON text from outside may become once parsed: how deep it nests, how many
// values it holds and how long its longest text is. A few hundred MiB of "[],[],..." passes
// every byte cap of an archive yet parses into billions of bytes of objects, so the text is
// walked first, byte by byte and without building anything, and refused at the first byte
// past a bound. The walk takes the UTF-8 bytes in pieces as they arrive (an inflating entry,
// a file's stream), so a refusal comes before the rest is even unpacked.
//
// The walk judges only size: a text that is not JSON is left to the parser, which gives its own
// message. With `sections`, each member of the root object (a document.json section) is bounded
// on its own, by its name, and the whole text by the total. Any thread.

export interface JsonBounds {
  /** Containers open at once, the root included. */
  readonly depth: number;
  /** Values of every kind, object member names included. */
  readonly values: number;
  /** UTF-8 bytes of one text, escapes counted as written. */
  readonly textBytes: number;
}

export type JsonBoundKind = 'depth' | 'values' | 'text';

export interface JsonBoundsBreach {
  readonly kind: JsonBoundKind;
  readonly limit: number;
  /** The root member (section) being read, or null outside any. */
  readonly section: string | null;
}

export interface JsonBoundsPlan {
  /** The bounds of the whole text (and of anything outside a section). */
  readonly whole: JsonBounds;
  /** Bounds of each root member by its name; without it, the text is one unit. */
  readonly sections?: (name: string) => JsonBounds;
  /** Bounds of a root member whose name no section has: longer than 200 bytes, or written
   *  with escapes (a reader cannot find it by name). */
  readonly oddlyNamed?: JsonBounds;
  /** The sentence of a refusal. */
  readonly message: (breach: JsonBoundsBreach) => string;
}

export class JsonTooLargeError extends Error {
  override readonly name = 'JsonTooLargeError';

  constructor(
    readonly breach: JsonBoundsBreach,
    message: string,
  ) {
    super(message);
  }
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const COMMA = 0x2c;
const COLON = 0x3a;
// A section's name is kept for the message up to this many bytes.
const NAME_BYTES = 200;

// What each byte is to the walk outside texts: every byte that is no delimiter continues (or
// starts) a number or a literal.
const SCALAR = 0;
const SPACE = 1;
const QUOTE_KIND = 2;
const OPEN = 3;
const CLOSE = 4;
const COMMA_KIND = 5;
const BYTE_KINDS = (() => {
  const kinds = new Uint8Array(256);
  for (const byte of [0x20, 0x0a, 0x0d, 0x09, COLON]) kinds[byte] = SPACE;
  kinds[QUOTE] = QUOTE_KIND;
  kinds[OPEN_BRACE] = OPEN;
  kinds[OPEN_BRACKET] = OPEN;
  kinds[CLOSE_BRACE] = CLOSE;
  kinds[CLOSE_BRACKET] = CLOSE;
  kinds[COMMA] = COMMA_KIND;
  return kinds;
})();

const nameDecoder = new TextDecoder('utf-8');

/** Walks one JSON text given in pieces; `push` throws JsonTooLargeError at a bound. */
export class JsonBoundsScanner {
  private depth = 0;
  private inString = false;
  private escaped = false;
  private inScalar = false;
  private textBytes = 0;
  private totalValues = 0;
  // The root member being read (depth 1 of a root object, with sections).
  private rootIsObject = false;
  private expectName = false;
  private readingName = false;
  private nameBytes: number[] = [];
  private section: string | null = null;
  private sectionBounds: JsonBounds;
  private sectionValues = 0;
  private sectionDepthBase = 0;

  constructor(private readonly plan: JsonBoundsPlan) {
    this.sectionBounds = plan.whole;
  }

  push(bytes: Uint8Array): void {
    const length = bytes.length;
    let at = 0;
    while (at < length) at = this.inString ? this.text(bytes, at) : this.structure(bytes, at);
  }

  /** Past structure, numbers and literals from `at`, up to and with a text's opening quote (or
   *  the piece's end): answers where the walk goes on. The walk's state is kept in locals here,
   *  the loop every byte outside a text goes through. */
  private structure(bytes: Uint8Array, at: number): number {
    const length = bytes.length;
    let depth = this.depth;
    let inScalar = this.inScalar;
    let total = this.totalValues;
    let values = this.sectionValues;
    const counting = this.section !== null;
    const totalMax = this.plan.whole.values;
    const valuesMax = this.sectionBounds.values;
    const depthMax = this.sectionBounds.depth + this.sectionDepthBase;
    let i = at;
    let breach: JsonBoundKind | null = null;
    for (; i < length; i++) {
      const byte = bytes[i]!;
      const kind = BYTE_KINDS[byte]!;
      if (kind === SCALAR) {
        if (inScalar) continue;
        // A number or a literal: one value, whose end is the next delimiter.
        inScalar = true;
      } else {
        inScalar = false;
        if (kind === SPACE) continue;
        if (kind === CLOSE) {
          if (depth > 0) depth--;
          continue;
        }
        if (kind === COMMA_KIND) {
          if (depth === 1 && this.rootIsObject) this.expectName = true;
          continue;
        }
      }
      // A value begins: a scalar, a text or a container.
      total++;
      if (counting) values++;
      if (total > totalMax || values > valuesMax) {
        breach = 'values';
        break;
      }
      if (kind === QUOTE_KIND) break;
      if (kind === OPEN) {
        if (depth === 0 && byte === OPEN_BRACE) {
          this.rootIsObject = true;
          this.expectName = true;
        }
        if (++depth > depthMax) {
          breach = 'depth';
          break;
        }
      }
    }
    this.depth = depth;
    this.inScalar = inScalar;
    this.totalValues = total;
    this.sectionValues = values;
    if (breach === 'depth') this.breach('depth', this.sectionBounds.depth);
    if (breach === 'values') {
      if (total > totalMax) this.breach('values', totalMax, null);
      this.breach('values', valuesMax);
    }
    if (i === length) return length;
    // The opening quote of a text.
    this.inString = true;
    this.textBytes = 0;
    if (this.expectName && depth === 1) {
      this.expectName = false;
      this.readingName = true;
      this.nameBytes = [];
    }
    return i + 1;
  }

  /** Past a text's bytes in this piece, from `at`: answers where the walk goes on (after the
   *  closing quote, or the piece's end). */
  private text(bytes: Uint8Array, at: number): number {
    const length = bytes.length;
    let i = at;
    // A backslash that ended the last piece escapes this piece's first byte.
    if (this.escaped) {
      i++;
      this.escaped = false;
    }
    for (; i < length; i++) {
      const byte = bytes[i]!;
      if (byte === QUOTE) break;
      if (byte === BACKSLASH) i++;
    }
    if (i > length) {
      // The piece ended right after a backslash.
      i = length;
      this.escaped = true;
    }
    this.textBytes += i - at;
    if (this.readingName && this.nameBytes.length < NAME_BYTES) {
      const last = Math.min(i, at + NAME_BYTES - this.nameBytes.length);
      for (let k = at; k < last; k++) this.nameBytes.push(bytes[k]!);
    }
    const limit = this.sectionBounds.textBytes;
    if (this.textBytes > limit) this.breach('text', limit);
    if (i === length) return length;
    this.inString = false;
    if (this.readingName) this.nameDone();
    return i + 1;
  }

  /** The names of the root object's members met so far (with sections), oddly named ones left
   *  out. */
  readonly sectionNames: string[] = [];

  private nameDone(): void {
    this.readingName = false;
    if (this.plan.sections === undefined) return;
    const odd = this.nameBytes.length >= NAME_BYTES || this.nameBytes.includes(BACKSLASH);
    this.section = nameDecoder.decode(new Uint8Array(this.nameBytes));
    if (!odd) this.sectionNames.push(this.section);
    this.sectionBounds = (odd ? this.plan.oddlyNamed : undefined) ?? this.plan.sections(this.section);
    this.sectionValues = 0;
    // A section's depth counts from its own value, which sits inside the root object.
    this.sectionDepthBase = 1;
  }

  private breach(kind: JsonBoundKind, limit: number, section: string | null = this.section): never {
    const breach: JsonBoundsBreach = { kind, limit, section };
    throw new JsonTooLargeError(breach, this.plan.message(breach));
  }
}
