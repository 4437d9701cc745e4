// Bounds on what a JSON text from outside may become once parsed: how deep it nests, what it
// weighs once parsed and how long its longest text is. A few hundred KiB of deflated "[],[],..."
// passes every byte cap of an archive yet parses into gigabytes of objects, so the text is walked
// first, byte by byte and without building anything, and refused at the first byte past a bound.
// The walk takes the UTF-8 bytes in pieces as they arrive (an inflating entry, a file's stream),
// so a refusal comes before the rest is even unpacked.
//
// The weight follows what a parser builds rather than how many values there are: an empty array
// costs an engine tens of bytes, a number a slot and perhaps a boxed double, a text its header and
// its bytes (WEIGHTS below). The walk judges size, and no more of shape than that a section is a
// record (`notAnObject`): a text that is not JSON is left to the parser, which gives its own
// message. With `sections`, each member of the root object (a document.json section) is bounded
// on its own, by its name; the members no reader takes are bounded together, and so is their
// number, and the whole text by the total. Any thread.

import {
  BEGIN_ARRAY,
  BEGIN_OBJECT,
  BEGIN_SCALAR,
  BEGIN_TEXT,
  ShapeWalk,
  type SectionShape,
  type ShapeBreach,
} from './json-shape.ts';
import { refusalText, type FileRefusal } from './refusals.ts';
import { SectionDataSpans, type ByteSpan } from './section-data-spans.ts';
import {
  BACKSLASH,
  BYTE_CLOSE,
  BYTE_COLON,
  BYTE_COMMA,
  BYTE_KINDS,
  BYTE_OPEN,
  BYTE_QUOTE,
  BYTE_SCALAR,
  BYTE_SPACE,
  OPEN_BRACE,
  QUOTE,
  nameDecoder,
} from './json-bytes.ts';

export interface JsonBounds {
  /** Containers open at once, the root included. */
  readonly depth: number;
  /** What the values would weigh once parsed (WEIGHTS), object member names included. */
  readonly weight: number;
  /** UTF-8 bytes of one text, escapes counted as written. */
  readonly textBytes: number;
  /** Bytes of white space between values (of the whole text only); no bound when absent. */
  readonly spaceBytes?: number;
  /** The shape the value may have (json-shape.ts); a section's, or the whole text's without
   *  sections. */
  readonly shape?: SectionShape;
}

export type JsonBoundKind = 'depth' | 'weight' | 'text' | 'unread' | 'sections' | 'space' | ShapeBreach['kind'];

export interface JsonBoundsBreach {
  readonly kind: JsonBoundKind;
  readonly limit: number;
  /** The root member (section) being read, or null outside any (always for 'unread' and
   *  'sections', which bound the text's members together). */
  readonly section: string | null;
  /** The label of a shape's refusal ('items', 'shape' and 'free'). */
  readonly label?: string;
}

export interface JsonBoundsPlan {
  /** The bounds of the whole text (and of anything outside a section). */
  readonly whole: JsonBounds;
  /** Bounds of each root member by its name, and whether a reader takes it; without it, the
   *  text is one unit. */
  readonly sections?: (name: string) => SectionBounds;
  /** Bounds of a root member whose name no section has: longer than 200 bytes, or written
   *  with escapes (a reader cannot find it by name). Such a member counts as unread. */
  readonly oddlyNamed?: JsonBounds;
  /** What the root members no reader takes may weigh together. */
  readonly unreadWeight?: number;
  /** How many members the root object may have. */
  readonly maxSections?: number;
  /** The sentence of a refusal, or the refusal whose sentence it is. */
  readonly message: (breach: JsonBoundsBreach) => string | FileRefusal;
  /** With sections: every root member must be an object, and one that is not is refused, as
   *  it begins, with this sentence naming it. */
  readonly notAnObject?: (name: string) => string;
}

export interface SectionBounds extends JsonBounds {
  /** No reader takes the member: it counts toward the plan's unread weight. */
  readonly unread: boolean;
}

// What each kind of value weighs, in bytes of a typical engine's parsed form: the slot that holds
// it in its container, plus a container's own object and element store, a number's boxed double,
// or a text's header (its bytes are added as written).
export const WEIGHTS = Object.freeze({ container: 32, scalar: 16, text: 24 });

export class JsonTooLargeError extends Error {
  override readonly name = 'JsonTooLargeError';
  readonly refusal: FileRefusal | undefined;

  constructor(
    readonly breach: JsonBoundsBreach,
    said: string | FileRefusal,
  ) {
    super(typeof said === 'string' ? said : refusalText(said));
    this.refusal = typeof said === 'string' ? undefined : said;
  }
}

// A section's name is kept for the message up to this many bytes.
const NAME_BYTES = 200;

/** Walks one JSON text given in pieces; `push` throws JsonTooLargeError at a bound. */
export class JsonBoundsScanner {
  private depth = 0;
  private inString = false;
  private escaped = false;
  private inScalar = false;
  private textBytes = 0;
  private totalWeight = 0;
  // The root member being read (depth 1 of a root object, with sections).
  private rootIsObject = false;
  private expectName = false;
  private readingName = false;
  private nameBytes: number[] = [];
  private section: string | null = null;
  private sectionBounds: JsonBounds;
  private sectionWeight = 0;
  // The weight the current member may reach: its own bound, or less when it is unread and the
  // unread members before it took part of theirs.
  private sectionLimit: number;
  private sectionUnread = false;
  private unreadWeight = 0;
  private sectionCount = 0;
  private sectionDepthBase = 0;
  private spaces = 0;
  // The walk of the current section's shape (or of the whole text's), when it has one.
  private walk: ShapeWalk | null;
  // Where each section's data lies (with sections), and the bytes of the pieces before this one.
  private readonly spans: SectionDataSpans | null;
  private consumed = 0;

  constructor(private readonly plan: JsonBoundsPlan) {
    this.sectionBounds = plan.whole;
    this.sectionLimit = plan.whole.weight;
    this.walk = plan.whole.shape === undefined ? null : new ShapeWalk(plan.whole.shape, 0);
    this.spans = plan.sections === undefined ? null : new SectionDataSpans();
  }

  push(bytes: Uint8Array): void {
    const length = bytes.length;
    let at = 0;
    while (at < length) at = this.inString ? this.text(bytes, at) : this.structure(bytes, at);
    this.consumed += length;
  }

  /** Where the data of the section named `section` lies in the bytes pushed, where that is
   *  certain (section-data-spans.ts). */
  dataSpan(section: string): ByteSpan | undefined {
    return this.spans?.dataSpan(section);
  }

  /** Past structure, numbers, literals and the texts that end in this piece from `at`, up to
   *  and with the opening quote of a text that does not, or of a root member's name (or the
   *  piece's end): answers where the walk goes on. The walk's state is kept in locals here, the
   *  loop nearly every byte goes through. */
  private structure(bytes: Uint8Array, at: number): number {
    const length = bytes.length;
    let depth = this.depth;
    let inScalar = this.inScalar;
    let total = this.totalWeight;
    let weight = this.sectionWeight;
    let spaces = this.spaces;
    const counting = this.section !== null;
    const totalMax = this.plan.whole.weight;
    const weightMax = this.sectionLimit;
    const spaceMax = this.plan.whole.spaceBytes ?? Infinity;
    const depthMax = this.sectionBounds.depth + this.sectionDepthBase;
    const textMax = this.sectionBounds.textBytes;
    const walk = this.walk;
    const spans = this.spans;
    const consumed = this.consumed;
    let shapeBreach: ShapeBreach | null = null;
    let i = at;
    let breach: JsonBoundKind | 'record' | null = null;
    for (; i < length; i++) {
      const byte = bytes[i]!;
      const kind = BYTE_KINDS[byte]!;
      if (kind === BYTE_SCALAR) {
        if (inScalar) continue;
        // A number or a literal: one value, whose end is the next delimiter.
        inScalar = true;
      } else {
        inScalar = false;
        if (kind === BYTE_SPACE) {
          // White space parses into nothing, but the text that holds it is kept whole.
          if (++spaces > spaceMax) {
            breach = 'space';
            break;
          }
          continue;
        }
        if (kind === BYTE_COLON) continue;
        if (kind === BYTE_CLOSE) {
          if (walk !== null && depth === walk.watchDepth) walk.close();
          if (depth > 0) depth--;
          if (walk !== null && depth === walk.freeDepth) walk.freeDepth = -1;
          if (depth === 2 && spans !== null) spans.closedToRecord(consumed + i);
          continue;
        }
        if (kind === BYTE_COMMA) {
          if (depth === 1 && this.rootIsObject) this.expectName = true;
          else if (depth === 2 && spans !== null) spans.comma();
          if (walk !== null && depth === walk.watchDepth) walk.comma();
          continue;
        }
      }
      // A record of scalars where the shape has one (a chart's cell) is read in one go.
      if (byte === OPEN_BRACE && walk !== null && depth === walk.watchDepth && depth < depthMax) {
        const end = spans === null || depth > 2 ? walk.plainRecord(bytes, i, textMax) : -1;
        if (end >= 0) {
          const cost =
            WEIGHTS.container +
            walk.plainTexts * WEIGHTS.text +
            walk.plainTextBytes +
            walk.plainScalars * WEIGHTS.scalar;
          // Within every bound, or walked value by value to find the first it passes.
          if (total + cost <= totalMax && (counting ? weight + cost : weight) <= weightMax && walk.takeItem()) {
            total += cost;
            if (counting) weight += cost;
            i = end - 1;
            continue;
          }
        }
      }
      // A value begins: a scalar, a text or a container. A root member's name weighs in the
      // whole text, not in the member before it.
      const cost = kind === BYTE_SCALAR ? WEIGHTS.scalar : kind === BYTE_QUOTE ? WEIGHTS.text : WEIGHTS.container;
      total += cost;
      if (counting && !(kind === BYTE_QUOTE && depth === 1 && this.expectName)) weight += cost;
      if (total > totalMax || weight > weightMax) {
        breach = 'weight';
        break;
      }
      // A root member's value begins: a section is a record, so anything else is refused before
      // a byte more of it is read (or parsed).
      if (depth === 1 && this.section !== null && !this.expectName && this.plan.notAnObject !== undefined) {
        if (byte !== OPEN_BRACE) {
          breach = 'record';
          break;
        }
      }
      if (spans !== null && depth <= 2) {
        if (depth === 1 && this.section !== null && !this.expectName) spans.sectionValueBegins(byte);
        else if (depth === 2 && !(kind === BYTE_QUOTE && spans.expectsName)) spans.valueBegins(byte, consumed + i);
      }
      if (walk !== null) {
        if (depth === walk.watchDepth) {
          const begins =
            kind === BYTE_SCALAR
              ? BEGIN_SCALAR
              : kind === BYTE_QUOTE
                ? BEGIN_TEXT
                : byte === OPEN_BRACE
                  ? BEGIN_OBJECT
                  : BEGIN_ARRAY;
          shapeBreach = walk.begin(begins, cost);
        } else if (depth > walk.watchDepth) shapeBreach = walk.addFree(cost);
        if (shapeBreach !== null) break;
      }
      if (kind === BYTE_QUOTE) {
        // A root member's name changes the section being read: text() reads it.
        if (depth === 1 && this.expectName) break;
        // A text that ends in this piece is read here, in one pass; one that runs past it, by
        // text().
        let end = i + 1;
        let escaped = false;
        for (; end < length; end++) {
          const next = bytes[end]!;
          if (next === QUOTE) break;
          if (next === BACKSLASH) {
            escaped = true;
            end++;
          }
        }
        if (end >= length) break;
        if (depth === 2 && spans !== null && spans.expectsName) spans.name(bytes, i + 1, end, escaped);
        const textBytes = end - i - 1;
        total += textBytes;
        if (counting) weight += textBytes;
        if (total > totalMax || weight > weightMax) {
          breach = 'weight';
          break;
        }
        if (walk !== null) {
          if (walk.readingName) walk.nameRead(bytes, i + 1, end, escaped);
          else if (walk.freeText || walk.freeDepth >= 0) shapeBreach = walk.addFree(textBytes);
          walk.freeText = false;
          if (shapeBreach !== null) break;
        }
        if (textBytes > textMax) {
          breach = 'text';
          break;
        }
        i = end;
        continue;
      }
      if (kind === BYTE_OPEN) {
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
    this.totalWeight = total;
    this.sectionWeight = weight;
    this.spaces = spaces;
    if (breach === 'depth') this.breach('depth', this.sectionBounds.depth);
    if (breach === 'text') this.breach('text', textMax);
    if (breach === 'weight') this.weightBreach();
    if (breach === 'space') this.breach('space', spaceMax, null);
    if (breach === 'record') throw new Error(this.plan.notAnObject!(this.sectionNameAsParsed()));
    if (shapeBreach !== null) this.breach(shapeBreach.kind, shapeBreach.limit, this.section, shapeBreach.label);
    if (i === length) return length;
    // The opening quote of a text that runs past this piece, or of a root member's name.
    this.inString = true;
    this.textBytes = 0;
    if (depth === 2 && spans !== null && spans.expectsName) spans.nameInPieces();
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
    this.totalWeight += i - at;
    if (this.section !== null && !this.readingName) this.sectionWeight += i - at;
    if (this.totalWeight > this.plan.whole.weight || this.sectionWeight > this.sectionLimit) this.weightBreach();
    const walk = this.walk;
    if (walk !== null) {
      if (walk.readingName) walk.nameText(bytes, at, i);
      else if (walk.freeText || walk.freeDepth >= 0) {
        const breach = walk.addFree(i - at);
        if (breach !== null) this.breach(breach.kind, breach.limit, this.section, breach.label);
      }
    }
    if (this.readingName && this.nameBytes.length < NAME_BYTES) {
      const last = Math.min(i, at + NAME_BYTES - this.nameBytes.length);
      for (let k = at; k < last; k++) this.nameBytes.push(bytes[k]!);
    }
    const limit = this.sectionBounds.textBytes;
    if (this.textBytes > limit) this.breach('text', limit);
    if (i === length) return length;
    this.inString = false;
    if (walk !== null) {
      if (walk.readingName) walk.nameEnd();
      walk.freeText = false;
    }
    if (this.readingName) this.nameDone();
    return i + 1;
  }

  /** The names of the root object's members met so far (with sections), oddly named ones left
   *  out. */
  readonly sectionNames: string[] = [];

  private nameDone(): void {
    this.readingName = false;
    if (this.plan.sections === undefined) return;
    // The member before this one is complete: what it weighed, when unread, is taken.
    if (this.sectionUnread) this.unreadWeight += this.sectionWeight;
    const maxSections = this.plan.maxSections ?? Infinity;
    if (++this.sectionCount > maxSections) this.breach('sections', maxSections, null);
    const odd = this.nameBytes.length >= NAME_BYTES || this.nameBytes.includes(BACKSLASH);
    this.section = nameDecoder.decode(new Uint8Array(this.nameBytes));
    if (!odd) this.sectionNames.push(this.section);
    this.spans?.sectionBegins(this.section, odd);
    const named = this.plan.sections(this.section);
    this.sectionBounds = (odd ? this.plan.oddlyNamed : undefined) ?? named;
    this.sectionUnread = odd || named.unread;
    this.sectionWeight = 0;
    this.sectionLimit = this.sectionUnread
      ? Math.min(this.sectionBounds.weight, (this.plan.unreadWeight ?? Infinity) - this.unreadWeight)
      : this.sectionBounds.weight;
    // A section's depth counts from its own value, which sits inside the root object.
    this.sectionDepthBase = 1;
    this.walk = this.sectionBounds.shape === undefined ? null : new ShapeWalk(this.sectionBounds.shape, 1);
  }

  /** The current member's name as a parser reads it (escapes decoded where they are whole). */
  private sectionNameAsParsed(): string {
    const written = this.section ?? '';
    if (!written.includes('\\')) return written;
    try {
      return JSON.parse(`"${written}"`) as string;
    } catch {
      return written;
    }
  }

  /** The weight bound passed: the whole text's, the member's own, or the unread members'. */
  private weightBreach(): never {
    if (this.totalWeight > this.plan.whole.weight) this.breach('weight', this.plan.whole.weight, null);
    if (this.sectionWeight > this.sectionBounds.weight) this.breach('weight', this.sectionBounds.weight);
    return this.breach('unread', this.plan.unreadWeight ?? Infinity, null);
  }

  private breach(kind: JsonBoundKind, limit: number, section: string | null = this.section, label?: string): never {
    const breach: JsonBoundsBreach = label === undefined ? { kind, limit, section } : { kind, limit, section, label };
    throw new JsonTooLargeError(breach, this.plan.message(breach));
  }
}
