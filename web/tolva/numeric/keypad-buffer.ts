// The numeric keypad's buffer rules: the text being typed, how each key changes it, and the
// number a commit or a step turns it into. Limits arrive as the texts the input holds.

export interface KeypadLimits {
  min?: string;
  max?: string;
  step?: string;
}

export type KeypadKey = '0' | '1' | '2' | '3' | '4' | '5' | '6' | '7' | '8' | '9' | '.' | '-' | 'Backspace';

// A text that reads as a finite number; the empty text reads as nothing here.
export function readNumber(text: string | undefined): number | undefined {
  if (text === undefined || text.trim() === '') return undefined;
  const n = Number(text);
  return Number.isFinite(n) ? n : undefined;
}

export function pressKey(buffer: string, key: KeypadKey): string {
  if (key === 'Backspace') return buffer.slice(0, -1);
  if (key === '-') return buffer.startsWith('-') ? buffer.slice(1) : `-${buffer}`;
  if (key === '.') {
    if (buffer.includes('.')) return buffer;
    return buffer === '' || buffer === '-' ? `${buffer}0.` : `${buffer}.`;
  }
  if (buffer === '0') return key;
  return buffer + key;
}

export function displayText(buffer: string): string {
  if (buffer === '') return '0';
  if (buffer === '-') return '-0';
  return buffer;
}

export function clampToLimits(value: number, { min, max }: KeypadLimits): number {
  const low = readNumber(min);
  const high = readNumber(max);
  let v = value;
  if (low !== undefined) v = Math.max(low, v);
  if (high !== undefined) v = Math.min(high, v);
  return v;
}

export function snapToStep(value: number, { min, step }: KeypadLimits): number {
  const size = readNumber(step);
  if (size === undefined || size <= 0) return value;
  const base = readNumber(min) ?? 0;
  const snapped = Math.round((value - base) / size) * size + base;
  return Number(snapped.toFixed(10));
}

// ArrowUp (+1) and ArrowDown (-1): one step from the buffer, or from the value when the
// buffer does not read as a number.
export function stepBuffer(buffer: string, value: string, direction: 1 | -1, limits: KeypadLimits): string {
  const size = readNumber(limits.step) ?? 1;
  const base = buffer === '' ? 0 : (readNumber(buffer) ?? readNumber(value) ?? 0);
  return String(clampToLimits(snapToStep(base + direction * size, limits), limits));
}

// The text to commit, or nothing when the buffer must cancel instead.
export function commitText(buffer: string, limits: KeypadLimits): string | undefined {
  const n = readNumber(buffer);
  if (n === undefined) return undefined;
  return String(clampToLimits(snapToStep(n, limits), limits));
}
