// The percentage text of a settle fraction: two fraction digits, more for tiny values so
// that progress near zero still shows movement.
export function settlePercent(fraction: number): string {
  if (!Number.isFinite(fraction)) throw new Error(`The settling fraction is ${fraction}; it must be a finite number.`);
  const value = Math.min(100, Math.max(0, fraction * 100));
  const digits = value === 0 || value >= 0.1 ? 2 : Math.min(8, Math.max(2, Math.ceil(-Math.log10(value)) + 1));
  return value.toFixed(digits);
}
