// Where each section's data lies in a document.json's bytes, found by the bounds scanner as it
// walks them (json-bounds.ts), so that a section's data can be cut out of the text without a
// second walk over it. The scanner tells it of the root members (the sections) and of what
// happens inside a section's record: a member name, a value beginning, the value closing. A span
// is answered only where it is certain, that is where a parser keeps that same value: each
// section named once and plainly (no escapes, no name past the scanner's length), its record
// holding "data" once, written plainly, with an object for its value. Anything else answers no
// span, and the caller finds the data its own way.

/** Byte offsets of a value in the whole text: its first byte and one past its last. */
export interface ByteSpan {
  readonly start: number;
  readonly end: number;
}

const DATA = [0x64, 0x61, 0x74, 0x61]; // "data"
const OPEN_BRACE = 0x7b;

// A section met whose data has not been seen yet.
const PENDING: ByteSpan = Object.freeze({ start: -1, end: -1 });

// What the record member being read is.
const OTHER = 0;
const DATA_NAMED = 1;
const IN_DATA = 2;

export class SectionDataSpans {
  // Null: the section's data cannot be told with certainty.
  private readonly spans = new Map<string, ByteSpan | null>();
  // Some section is oddly named: a parser may read it as any other.
  private uncertain = false;
  private section: string | null = null;
  // The section's value is a record, and a member name comes next in it.
  private inRecord = false;
  private nameNext = false;
  private member = OTHER;
  private dataStart = 0;

  /** The span of the data of `section`, when it is certain. */
  dataSpan(section: string): ByteSpan | undefined {
    const span = this.uncertain ? null : this.spans.get(section);
    return span === null || span === undefined || span === PENDING ? undefined : span;
  }

  /** A root member named `name` begins; `odd`: its name is written with escapes or too long to
   *  be kept whole. */
  sectionBegins(name: string, odd: boolean): void {
    if (odd) this.uncertain = true;
    this.section = name;
    this.inRecord = false;
    this.nameNext = false;
    this.member = OTHER;
    // Named twice: a parser keeps the last, and the first's span is not it.
    this.spans.set(name, this.spans.has(name) ? null : PENDING);
  }

  /** The section's value begins with `byte`: a record's members are followed. */
  sectionValueBegins(byte: number): void {
    this.inRecord = byte === OPEN_BRACE;
    this.nameNext = this.inRecord;
  }

  /** A comma inside the section's value. */
  comma(): void {
    if (this.inRecord) this.nameNext = true;
  }

  /** Whether a text beginning inside the section's value is a member name of its record. */
  get expectsName(): boolean {
    return this.nameNext;
  }

  /** A member name, whole in `bytes` from `from` to `to` (`escaped`: it holds a backslash). */
  name(bytes: Uint8Array, from: number, to: number, escaped: boolean): void {
    this.nameNext = false;
    if (escaped) return this.notCertain();
    let data = to - from === DATA.length;
    for (let k = 0; data && k < DATA.length; k++) data = bytes[from + k] === DATA[k];
    this.member = data ? DATA_NAMED : OTHER;
  }

  /** A member name that the text gives over more than one piece. */
  nameInPieces(): void {
    this.nameNext = false;
    this.notCertain();
  }

  /** A member's value begins with `byte` at `offset` of the whole text. */
  valueBegins(byte: number, offset: number): void {
    if (!this.inRecord || this.member !== DATA_NAMED) return;
    if (byte !== OPEN_BRACE || this.spans.get(this.section!) !== PENDING) return this.notCertain();
    this.member = IN_DATA;
    this.dataStart = offset;
  }

  /** A container inside the section's value closed back to it, its last byte at `offset`. */
  closedToRecord(offset: number): void {
    if (this.member !== IN_DATA) return;
    this.member = OTHER;
    this.spans.set(this.section!, { start: this.dataStart, end: offset + 1 });
  }

  private notCertain(): void {
    this.member = OTHER;
    if (this.section !== null) this.spans.set(this.section, null);
  }
}
