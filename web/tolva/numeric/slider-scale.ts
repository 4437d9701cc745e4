// The slider's scales (linear, exponential with a gamma, exponential through stops), its
// snapping and its number text. Pure functions; invalid settings throw with the texts the
// element shows when it renders.

export interface ExpStop {
  value: number;
  t: number;
}

export interface SliderScale {
  min: number;
  max: number;
  scale: 'linear' | 'exp';
  expGamma?: number | undefined;
  expStops?: readonly ExpStop[] | undefined;
}

const clamp01 = (n: number) => Math.min(1, Math.max(0, n));

export function checkStops(stops: readonly ExpStop[], min: number, max: number): void {
  if (stops.length < 2) throw new Error('tolva-slider: expStops must include at least two endpoints');
  const first = stops[0]!;
  const last = stops[stops.length - 1]!;
  if (first.value !== min || first.t !== 0)
    throw new Error('tolva-slider: expStops must start with { value: min, t: 0 }');
  if (last.value !== max || last.t !== 1) throw new Error('tolva-slider: expStops must end with { value: max, t: 1 }');
  for (let i = 0; i + 1 < stops.length; i++) {
    const a = stops[i]!;
    const b = stops[i + 1]!;
    if (!(b.value > a.value)) throw new Error('tolva-slider: expStops values must be strictly increasing');
    if (!(b.t > a.t)) throw new Error('tolva-slider: expStops t must be strictly increasing');
    if (!(a.value > 0) || !(b.value > 0)) throw new Error('tolva-slider: expStops values must be > 0');
    if (a.t < 0 || a.t > 1 || b.t < 0 || b.t > 1) throw new Error('tolva-slider: expStops t must be within [0,1]');
  }
}

// Throws when the exponential scale cannot work with these settings.
export function checkScale(s: SliderScale): void {
  if (s.scale !== 'exp') return;
  if (s.expStops) checkStops(s.expStops, s.min, s.max);
  if (!(s.max > s.min)) throw new Error('tolva-slider: exp scale requires max > min');
  if (!(s.min > 0)) throw new Error('tolva-slider: exp scale requires min > 0');
  if (s.expGamma !== undefined && !(s.expGamma > 0)) throw new Error('tolva-slider: expGamma must be > 0');
}

const usesStops = (s: SliderScale) => s.expStops !== undefined && s.expStops.length >= 2;

// The position in [0, 1] of a value.
export function toNormalized(value: number, s: SliderScale): number {
  if (s.scale !== 'exp') return s.max <= s.min ? 0 : clamp01((value - s.min) / (s.max - s.min));
  checkScale(s);
  if (usesStops(s)) {
    const stops = s.expStops!;
    if (value <= s.min) return 0;
    if (value >= s.max) return 1;
    for (let i = 0; i + 1 < stops.length; i++) {
      const a = stops[i]!;
      const b = stops[i + 1]!;
      if (a.value <= value && value <= b.value) {
        return a.t + ((Math.log(value) - Math.log(a.value)) / (Math.log(b.value) - Math.log(a.value))) * (b.t - a.t);
      }
    }
    throw new Error('tolva-slider: expStops mapping failed to locate segment for value');
  }
  const gamma = s.expGamma ?? 1;
  const r = Math.log(value / s.min) / Math.log(s.max / s.min);
  return r <= 0 ? 0 : clamp01(Math.pow(r, 1 / gamma));
}

// The value at a position in [0, 1].
export function fromNormalized(n: number, s: SliderScale): number {
  if (s.scale !== 'exp') return s.min + n * (s.max - s.min);
  checkScale(s);
  if (usesStops(s)) {
    const stops = s.expStops!;
    if (n <= 0) return s.min;
    if (n >= 1) return s.max;
    for (let i = 0; i + 1 < stops.length; i++) {
      const a = stops[i]!;
      const b = stops[i + 1]!;
      if (a.t <= n && n <= b.t) {
        return Math.exp(Math.log(a.value) + ((n - a.t) / (b.t - a.t)) * (Math.log(b.value) - Math.log(a.value)));
      }
    }
    throw new Error('tolva-slider: expStops mapping failed to locate segment for t');
  }
  const gamma = s.expGamma ?? 1;
  return s.min * Math.exp(Math.pow(n, gamma) * Math.log(s.max / s.min));
}

// The number of decimals a step has when written out: 0.25 has 2, 1 has 0, 1e-7 has 7.
export function stepDecimals(step: number): number {
  if (!Number.isFinite(step)) return 0;
  const text = String(step);
  const exponent = /e-(\d+)$/.exec(text);
  if (exponent) {
    const mantissa = text.slice(0, exponent.index);
    const dot = mantissa.indexOf('.');
    return Number(exponent[1]) + (dot < 0 ? 0 : mantissa.length - dot - 1);
  }
  const dot = text.indexOf('.');
  return dot < 0 ? 0 : text.length - dot - 1;
}

export function snap(value: number, min: number, step: number): number {
  if (!(step > 0)) return value;
  const snapped = min + Math.round((value - min) / step) * step;
  return Number(snapped.toFixed(stepDecimals(step)));
}

export function snapAndClamp(value: number, min: number, max: number, step: number): number {
  return Math.min(max, Math.max(min, snap(value, min, step)));
}

// The value with exactly the step's decimals (when it has any), else as it is.
export function numberText(value: number, step: number): string {
  const decimals = stepDecimals(step);
  return decimals > 0 ? value.toFixed(decimals) : String(value);
}

// A typed value: trimmed, the first "," read as ".", a finite decimal number; else nothing.
export function parseTypedNumber(text: string): number | undefined {
  const normalised = text.trim().replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(normalised)) return undefined;
  const n = Number(normalised);
  return Number.isFinite(n) ? n : undefined;
}

// floor((max − min) / step) + 1 marks, none when more than 21 would be drawn.
export function tickCount(min: number, max: number, step: number): number {
  if (!(step > 0) || !(max > min)) return 0;
  const count = Math.floor((max - min) / step) + 1;
  return count - 1 > 20 ? 0 : count;
}
