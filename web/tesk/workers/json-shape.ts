// The shape a JSON text may have where it is large: how many items each list or record holds and
// what each item may be. A weight bound alone lets a few hundred KiB of deflated "[],[],..." fill
// a chart's rows with millions of values that no chart has room for; a shape says that a chart
// holds at most so many rows, a row at most so many cells and a cell a few scalars, so such a
// text is refused at the first item past its place. Parts the shape leaves free (a chart's
// palette, its old thumbnail) are bounded together by a weight of their own. The walk is fed by
// the bounds scanner (json-bounds.ts) at each value, comma and close, never byte by byte.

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

// A member name is kept for lookup up to this many bytes; a longer one names no member.
const NAME_BYTES = 64;
const BACKSLASH = 0x5c;
const nameDecoder = new TextDecoder('utf-8');

type ContainerShape = Extract<JsonShape, { items: number }>;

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
  private readonly nodes: ContainerShape[] = [];
  private readonly items: number[] = [];
  private readonly expectName: boolean[] = [];
  private readonly names: (string | null)[] = [];
  private nameBytes: number[] = [];

  constructor(
    readonly shape: SectionShape,
    rootDepth: number,
  ) {
    this.watchDepth = rootDepth;
  }

  /** A value begins at the watched depth with `cost` of weight: answers the breach, or null. */
  begin(kind: number, cost: number): ShapeBreach | null {
    const top = this.nodes.length - 1;
    let node: JsonShape;
    if (top < 0) {
      if (this.rootTaken) return null;
      this.rootTaken = true;
      node = this.shape.root;
    } else {
      const parent = this.nodes[top]!;
      if (parent.kind === 'object') {
        if (this.expectName[top] && kind === BEGIN_TEXT) {
          this.expectName[top] = false;
          this.readingName = true;
          this.nameBytes = [];
          return null;
        }
        const name = this.names[top]!;
        node = name !== null && Object.hasOwn(parent.members, name) ? parent.members[name]! : parent.other;
      } else node = parent.element;
      if (++this.items[top]! > parent.items) return { kind: 'items', limit: parent.items, label: parent.tooMany };
    }
    if (kind === BEGIN_SCALAR || kind === BEGIN_TEXT) {
      if (node.kind === 'scalar') return null;
      // A scalar in a free place, or where a container stands, weighs as free.
      if (kind === BEGIN_TEXT) this.freeText = true;
      return this.addFree(cost);
    }
    if (node.kind === 'free') {
      this.freeDepth = this.watchDepth;
      return this.addFree(cost);
    }
    if (node.kind === 'scalar' || (node.kind === 'object') !== (kind === BEGIN_OBJECT)) return this.misplaced();
    this.nodes.push(node);
    this.items.push(0);
    this.expectName.push(node.kind === 'object');
    this.names.push(null);
    this.watchDepth += 1;
    return null;
  }

  /** A comma at the watched depth: in a record, a name comes next. */
  comma(): void {
    const top = this.nodes.length - 1;
    if (top >= 0 && this.nodes[top]!.kind === 'object') this.expectName[top] = true;
  }

  /** A close at the watched depth: the innermost shaped container ends. */
  close(): void {
    if (this.nodes.length === 0) return;
    this.nodes.pop();
    this.items.pop();
    this.expectName.pop();
    this.names.pop();
    this.watchDepth -= 1;
  }

  /** Bytes of the member name being read. */
  nameText(bytes: Uint8Array, from: number, to: number): void {
    const last = Math.min(to, from + NAME_BYTES + 1 - this.nameBytes.length);
    for (let k = from; k < last; k++) this.nameBytes.push(bytes[k]!);
  }

  /** The member name is read: it names the value that follows, as a parser reads it. */
  nameEnd(): void {
    this.readingName = false;
    const bytes = this.nameBytes;
    let name: string | null = bytes.length > NAME_BYTES ? null : nameDecoder.decode(new Uint8Array(bytes));
    if (name !== null && bytes.includes(BACKSLASH)) {
      try {
        name = JSON.parse(`"${name}"`) as string;
      } catch {
        name = null;
      }
    }
    this.names[this.nodes.length - 1] = name;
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
