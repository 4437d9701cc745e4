// Sizes as the monitors write them: 1572864 bytes are "1.5 MB".
import type { PressureLevel } from './api.ts';

const UNITS = ['B', 'KB', 'MB', 'GB'];

export function formatSize(bytes: number): string {
  let value = Math.abs(bytes);
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${bytes < 0 ? '-' : ''}${value.toFixed(1)} ${UNITS[unit]}`;
}

export function signedSize(bytes: number): string {
  return bytes > 0 ? `+${formatSize(bytes)}` : formatSize(bytes);
}

export const PRESSURE_RANK: Record<PressureLevel, number> = { low: 0, medium: 1, high: 2, critical: 3 };

// The bounds themselves fall to the lower level.
export function pressureFor(ratio: number): PressureLevel {
  if (ratio > 0.9) return 'critical';
  if (ratio > 0.75) return 'high';
  if (ratio > 0.5) return 'medium';
  return 'low';
}
