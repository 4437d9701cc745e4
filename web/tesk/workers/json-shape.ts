// The shape a JSON text may have where it is large: how many items each list or record holds and
// what each item may be. A weight bound alone lets a few hundred KiB of deflated "[],[],..." fill
// a chart's rows with millions of values that no chart has room for; a shape says that a chart
// holds at most so many rows, a row at most so many cells and a cell a few scalars, so such a
// text is refused at the first item past its place. Parts the shape leaves free (a chart's
// palette, its old thumbnail) are bounded together by a weight of their own. The walk is fed by
// the bounds scanner (json-bounds.ts) at each value, comma and close, never byte by byte.
//
// A real chart feeds the walk two million cells, so the walk costs each of them a few typed
// array reads and writes: the shape is compiled once into a table of numbered places, the
// walk's levels are typed stacks, and a member name is matched against the record's names as
// bytes where it stands in the text, decoded only when it is written with escapes.

import { BACKSLASH, BYTE_KINDS, BYTE_SCALAR, CLOSE_BRACE, COLON, COMMA, QUOTE, nameDecoder } from './json-bytes.ts';

/** What may stand at a place of the text. A scalar (number, literal or text) is let through
 *  wherever a container is expected (the readers refuse it, and it costs little) and weighs as
 *  free; a container where a scalar belongs, or an array where a record belongs (or the reverse),
 *  is refused. */
export type JsonShape =
  | { readonly kind: 'scalar' }
  | { readonly kind: 'free' }
  | {
      readonly kind: 'array';
      readonly items: number;
      readonly element: JsonShape;
      /** The refusal label when more than `items` elements stand in it. */
      readonly tooMany: string;
    }
  | {
      readonly kind: 'object';
      readonly items: number;
      /** The shapes of the members by name; a member not named takes `other`. */
      readonly members: Readonly<Record<string, JsonShape>>;
      readonly other: JsonShape;
      readonly tooMany: string;
    };

export interface SectionShape {
  readonly root: JsonShape;
  /** What the free parts (and scalars where containers stand) may weigh together. */
  readonly freeWeight: number;
  /** The refusal labels of a container out of its place and of free parts too heavy. */
  readonly misplaced: string;
  readonly tooHeavy: string;
}

/** A breach of the shape: its kind, the bound passed and the label of its refusal. */
export interface ShapeBreach {
  readonly kind: 'items' | 'shape' | 'free';
  readonly limit: number;
  readonly label: string;
}

// What begins: the scanner's value kinds.
export const BEGIN_SCALAR = 0;
export const BEGIN_TEXT = 1;
export const BEGIN_OBJECT = 2;
export const BEGIN_ARRAY = 3;

// A member name is looked up up to this many bytes as written; a longer one names no member.
const NAME_BYTES = 64;
const utf8 = new TextEncoder();

// The kinds of a compiled place.
const SCALAR = 0;
const FREE = 1;
const ARRAY = 2;
const OBJECT = 3;

/** A record's member as the walk matches it: its name's UTF-8 bytes and the place of its value. */
interface CompiledMember {
  readonly bytes: Uint8Array;
  readonly place: number;
}

/** A shape as numbered places: each place's kind, how many items it holds, the place of its
 *  elements (an array's) or of its members not named (a record's), its refusal label and, for a
 *  record, its named members. */
class CompiledShape {
  readonly kinds: number[] = [];
  readonly items: number[] = [];
  readonly inner: number[] = [];
  readonly labels: string[] = [];
  readonly members: CompiledMember[][] = [];
  readonly byName: Map<string, number>[] = [];
  /** How many containers deep the shape goes. */
  levels = 0;
  /** For an array, the place of its elements when they are plain records (records whose every
   *  member is a scalar by the shape: none named, the others scalars); else -1. */
  readonly plainElements: number[] = [];
  readonly root: number;

  constructor(shape: SectionShape) {
    this.root = this.place(shape.root, 1);
  }

  private place(shape: JsonShape, level: number): number {
    const at = this.kinds.length;
    const kind =
      shape.kind === 'scalar' ? SCALAR : shape.kind === 'free' ? FREE : shape.kind === 'array' ? ARRAY : OBJECT;
    this.kinds.push(kind);
    this.items.push(0);
    this.inner.push(-1);
    this.labels.push('');
    this.members.push([]);
    this.byName.push(new Map());
    this.plainElements.push(-1);
    if (shape.kind === 'scalar' || shape.kind === 'free') return at;
    this.levels = Math.max(this.levels, level);
    this.items[at] = shape.items;
    this.labels[at] = shape.tooMany;
    if (shape.kind === 'array') {
      const element = this.place(shape.element, level + 1);
      this.inner[at] = element;
      if (this.kinds[element] === OBJECT && this.kinds[this.inner[element]!] === SCALAR)
        this.plainElements[at] = element;
      return at;
    }
    this.inner[at] = this.place(shape.other, level + 1);
    for (const name of Object.keys(shape.members)) {
      const place = this.place(shape.members[name]!, level + 1);
      this.members[at]!.push({ bytes: utf8.encode(name), place });
      this.byName[at]!.set(name, place);
    }
    return at;
  }

  /** The place of the value named by the name bytes `from`..`to` in record place `record`. */
  memberPlace(record: number, bytes: Uint8Array, from: number, to: number, escaped: boolean): number {
    const other = this.inner[record]!;
    const length = to - from;
    if (length > NAME_BYTES) return other;
    if (escaped) {
      let name: string;
      try {
        name = JSON.parse(`"${nameDecoder.decode(bytes.subarray(from, to))}"`) as string;
      } catch {
        return other;
      }
      return this.byName[record]!.get(name) ?? other;
    }
    for (const member of this.members[record]!) {
      const named = member.bytes;
      if (named.length !== length) continue;
      let same = true;
      for (let k = 0; k < length && same; k++) same = bytes[from + k] === named[k];
      if (same) return member.place;
    }
    return other;
  }
}

// Each shape is compiled once, however many texts are walked against it.
const compiled = new WeakMap<SectionShape, CompiledShape>();

function compiledShape(shape: SectionShape): CompiledShape {
  let table = compiled.get(shape);
  if (table === undefined) {
    table = new CompiledShape(shape);
    compiled.set(shape, table);
  }
  return table;
}

/** The walk of one shaped value (a section's, or a whole text's) whose first byte stands at
 *  `rootDepth` containers deep. */
export class ShapeWalk {
  /** The depth whose values the walk judges: the innermost shaped container's inside. */
  watchDepth: number;
  /** Inside a free container opened at this depth (its values weigh as free), or -1. */
  freeDepth = -1;
  /** The text being read is free. */
  freeText = false;
  /** The text being read is a member name of a shaped record. */
  readingName = false;
  freeWeight = 0;
  private rootTaken = false;
  private readonly table: CompiledShape;
  // The shaped containers open, innermost at `top`: each one's place, the items it holds so far,
  // whether a member name comes next (a record's) and the place of the value being read.
  private top = -1;
  private readonly places: Int32Array;
  private readonly items: Int32Array;
  private readonly expectName: Uint8Array;
  private readonly valuePlaces: Int32Array;
  // A member name that runs over pieces of the text, gathered here.
  private readonly name = new Uint8Array(NAME_BYTES + 1);
  private nameLength = 0;

  constructor(
    readonly shape: SectionShape,
    rootDepth: number,
  ) {
    this.watchDepth = rootDepth;
    this.table = compiledShape(shape);
    const levels = this.table.levels;
    this.places = new Int32Array(levels);
    this.items = new Int32Array(levels);
    this.expectName = new Uint8Array(levels);
    this.valuePlaces = new Int32Array(levels);
  }

  /** A value begins at the watched depth with `cost` of weight: answers the breach, or null. */
  begin(kind: number, cost: number): ShapeBreach | null {
    const table = this.table;
    const top = this.top;
    let place: number;
    if (top < 0) {
      if (this.rootTaken) return null;
      this.rootTaken = true;
      place = table.root;
    } else {
      const parent = this.places[top]!;
      if (table.kinds[parent] === OBJECT) {
        if (this.expectName[top] === 1 && kind === BEGIN_TEXT) {
          this.expectName[top] = 0;
          this.readingName = true;
          this.nameLength = 0;
          return null;
        }
        place = this.valuePlaces[top]!;
      } else place = table.inner[parent]!;
      if (++this.items[top]! > table.items[parent]!) {
        return { kind: 'items', limit: table.items[parent]!, label: table.labels[parent]! };
      }
    }
    const placeKind = table.kinds[place]!;
    if (kind === BEGIN_SCALAR || kind === BEGIN_TEXT) {
      if (placeKind === SCALAR) return null;
      // A scalar in a free place, or where a container stands, weighs as free.
      if (kind === BEGIN_TEXT) this.freeText = true;
      return this.addFree(cost);
    }
    if (placeKind === FREE) {
      this.freeDepth = this.watchDepth;
      return this.addFree(cost);
    }
    if (placeKind === SCALAR || (placeKind === OBJECT) !== (kind === BEGIN_OBJECT)) return this.misplaced();
    const level = top + 1;
    this.top = level;
    this.places[level] = place;
    this.items[level] = 0;
    this.expectName[level] = placeKind === OBJECT ? 1 : 0;
    this.valuePlaces[level] = table.inner[place]!;
    this.watchDepth += 1;
    return null;
  }

  // What the last plain record held (plainRecord).
  plainTexts = 0;
  plainTextBytes = 0;
  plainScalars = 0;

  /**
   * The end (one past its closing brace) of the record whose opening brace stands at `at`, when
   * the next value of the innermost container is a record of scalars and this one is written
   * plainly, all in this piece: no white space, member names and texts without escapes and
   * none longer than `textMax`, no member the shape names, no more members than the record may
   * hold, numbers and literals as the scanner would take them. Its texts, their bytes and its
   * scalars are left in plainTexts, plainTextBytes and plainScalars for the scanner to weigh,
   * and nothing of the walk changes until the caller takes the record as an item (takeItem).
   * Answers -1 for any other record: the scanner then walks it value by value, which finds what
   * is wrong with it where it stands.
   */
  plainRecord(bytes: Uint8Array, at: number, textMax: number): number {
    const top = this.top;
    if (top < 0) return -1;
    const table = this.table;
    const record = table.plainElements[this.places[top]!]!;
    if (record < 0) return -1;
    const named = table.members[record]!;
    const most = table.items[record]!;
    const length = bytes.length;
    let texts = 0;
    let textBytes = 0;
    let scalars = 0;
    let members = 0;
    let i = at + 1;
    if (i < length && bytes[i] === CLOSE_BRACE) {
      this.plainTexts = this.plainTextBytes = this.plainScalars = 0;
      return i + 1;
    }
    for (;;) {
      // A member name, then its colon.
      if (i >= length || bytes[i] !== QUOTE) return -1;
      const name = i + 1;
      i = name;
      while (i < length && bytes[i] !== QUOTE && bytes[i] !== BACKSLASH) i++;
      if (i >= length || bytes[i] === BACKSLASH || i - name > textMax) return -1;
      // A member the shape names has a shape of its own.
      for (let m = 0; m < named.length; m++) {
        const member = named[m]!.bytes;
        if (member.length !== i - name) continue;
        let k = 0;
        while (k < member.length && bytes[name + k] === member[k]) k++;
        if (k === member.length) return -1;
      }
      texts++;
      textBytes += i - name;
      i++;
      if (i >= length || bytes[i] !== COLON) return -1;
      i++;
      if (i >= length) return -1;
      // Its value: a text, or a number or a literal.
      if (bytes[i] === QUOTE) {
        const text = i + 1;
        i = text;
        while (i < length && bytes[i] !== QUOTE && bytes[i] !== BACKSLASH) i++;
        if (i >= length || bytes[i] === BACKSLASH || i - text > textMax) return -1;
        texts++;
        textBytes += i - text;
        i++;
      } else {
        if (BYTE_KINDS[bytes[i]!] !== BYTE_SCALAR) return -1;
        while (i < length && BYTE_KINDS[bytes[i]!] === BYTE_SCALAR) i++;
        scalars++;
      }
      if (++members > most || i >= length) return -1;
      const next = bytes[i]!;
      i++;
      if (next === CLOSE_BRACE) break;
      if (next !== COMMA) return -1;
    }
    this.plainTexts = texts;
    this.plainTextBytes = textBytes;
    this.plainScalars = scalars;
    return i;
  }

  /** One more item in the innermost container, for a value the caller judged itself (a plain
   *  record): false, taking nothing, when it holds as many as it may. */
  takeItem(): boolean {
    const top = this.top;
    const parent = this.places[top]!;
    if (this.items[top]! >= this.table.items[parent]!) return false;
    this.items[top] = this.items[top]! + 1;
    return true;
  }

  /** A comma at the watched depth: in a record, a name comes next. */
  comma(): void {
    const top = this.top;
    if (top >= 0 && this.table.kinds[this.places[top]!] === OBJECT) this.expectName[top] = 1;
  }

  /** A close at the watched depth: the innermost shaped container ends. */
  close(): void {
    if (this.top < 0) return;
    this.top -= 1;
    this.watchDepth -= 1;
  }

  /** The member name being read is the whole text `from`..`to` of `bytes` (`escaped`: it holds
   *  a backslash): it names the value that follows, as a parser reads it. */
  nameRead(bytes: Uint8Array, from: number, to: number, escaped: boolean): void {
    this.readingName = false;
    const top = this.top;
    this.valuePlaces[top] = this.table.memberPlace(this.places[top]!, bytes, from, to, escaped);
  }

  /** Bytes of a member name that the text gives in pieces. */
  nameText(bytes: Uint8Array, from: number, to: number): void {
    const room = NAME_BYTES + 1 - this.nameLength;
    if (room > 0) this.name.set(bytes.subarray(from, Math.min(to, from + room)), this.nameLength);
    this.nameLength += to - from;
  }

  /** The member name given in pieces is read. */
  nameEnd(): void {
    const length = Math.min(this.nameLength, NAME_BYTES + 1);
    this.nameRead(this.name, 0, length, this.name.subarray(0, length).includes(BACKSLASH));
  }

  /** Free text bytes: answers the breach, or null. */
  addFree(bytes: number): ShapeBreach | null {
    this.freeWeight += bytes;
    return this.freeWeight > this.shape.freeWeight ? this.tooHeavy() : null;
  }

  private misplaced(): ShapeBreach {
    return { kind: 'shape', limit: 0, label: this.shape.misplaced };
  }

  private tooHeavy(): ShapeBreach {
    return { kind: 'free', limit: this.shape.freeWeight, label: this.shape.tooHeavy };
  }
}
