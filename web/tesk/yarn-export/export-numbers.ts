// The number form of the text exports: rounded to 7 significant digits, then written in the
// shortest decimal that reads back as the rounded value (the language's own number-to-text
// form: plain decimals from 1e-6 to below 1e21, exponent form otherwise; negative zero as 0).

/** The text of one value; `format` names the file in the refusal of a non-finite value. */
export function exportNumber(value: number, format: 'usda' | 'obj'): string {
  if (!Number.isFinite(value)) throw new Error(`${format}: non-finite value ${value}`);
  if (value === 0) return '0';
  return String(Number(value.toPrecision(7)));
}

/** sRGB component (0..1) to linear light. */
export function srgbToLinear(c: number): number {
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** Text built as a list of parts, each kept under a size a string can hold comfortably. */
export class TextParts {
  readonly parts: string[] = [];
  private chunk = '';
  private written = 0;

  add(text: string): void {
    this.chunk += text;
    if (this.chunk.length >= 1 << 20) this.flush();
  }

  finish(): string[] {
    this.flush();
    return this.parts;
  }

  /** Characters added so far (every one is a single byte: the texts are ASCII). */
  get length(): number {
    return this.written + this.chunk.length;
  }

  private flush(): void {
    if (this.chunk === '') return;
    this.written += this.chunk.length;
    this.parts.push(this.chunk);
    this.chunk = '';
  }
}
