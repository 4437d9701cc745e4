// SVG path data as PDF path segments: PDF knows only move, line, cubic and close, so
// quadratics are raised to cubics and elliptical arcs become cubic pieces of at most a quarter
// turn. Arc flags are read as single digits, as the SVG grammar has them, so compact data
// such as "a1 1 0 011 1" means here what it means to a canvas or an SVG viewer.
import type { PathSegment } from '../pdf-writer/api.ts';

const AREA = 'svgPathToPdfSegments';
const COMMANDS = 'MLHVCSQTAZmlhvcsqtaz';
const NUMBER = /[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/y;

type Point = { x: number; y: number };

// Reads the path text left to right. Anything that is neither a command letter nor part of a
// number only separates tokens.
class PathScanner {
  private at = 0;
  constructor(private readonly text: string) {}

  /** The next token's kind without consuming it. */
  peek(): 'end' | 'command' | 'number' {
    this.skipSeparators();
    if (this.at >= this.text.length) return 'end';
    return COMMANDS.includes(this.text[this.at]!) ? 'command' : 'number';
  }

  command(): string {
    this.skipSeparators();
    return this.text[this.at++]!;
  }

  number(name: string): number {
    if (this.peek() !== 'number') throw new Error(`${name}: expected number token`);
    NUMBER.lastIndex = this.at;
    const match = NUMBER.exec(this.text)!;
    this.at = NUMBER.lastIndex;
    const value = Number(match[0]);
    if (!Number.isFinite(value)) throw new Error(`${name}: expected finite number`);
    return value;
  }

  /** A flag is one digit when it is "0" or "1" (the SVG grammar); any other number counts as set when not 0. */
  flag(name: string): boolean {
    if (this.peek() !== 'number') throw new Error(`${name}: expected number token`);
    const ch = this.text[this.at];
    if (ch === '0' || ch === '1') {
      this.at++;
      return ch === '1';
    }
    return this.number(name) !== 0;
  }

  private skipSeparators(): void {
    while (this.at < this.text.length) {
      const ch = this.text[this.at]!;
      if (COMMANDS.includes(ch) || (ch >= '0' && ch <= '9') || ch === '.') return;
      if (ch === '+' || ch === '-') {
        NUMBER.lastIndex = this.at;
        if (NUMBER.test(this.text)) return;
      }
      this.at++;
    }
  }
}

const MISSING: Record<string, string> = {
  M: 'moveTo missing coordinates',
  L: 'lineTo missing coordinates',
  H: 'horizontal line missing coordinate',
  V: 'vertical line missing coordinate',
  C: 'cubic missing coordinates',
  S: 'smooth cubic missing coordinates',
  Q: 'quadratic missing coordinates',
  T: 'smooth quadratic missing coordinates',
  A: 'arc missing coordinates',
};

export function svgPathToPdfSegments(d: string): PathSegment[] {
  const scan = new PathScanner(d);
  if (scan.peek() === 'end') throw new Error(`${AREA}: empty d attribute`);
  const out: PathSegment[] = [];
  let current: Point = { x: 0, y: 0 };
  let start: Point = { x: 0, y: 0 };
  let moved = false;
  let lastCubic: Point | null = null;
  let lastQuad: Point | null = null;

  const lineTo = (p: Point) => {
    out.push({ type: 'lineTo', x: p.x, y: p.y });
    current = p;
  };
  const cubicTo = (c1: Point, c2: Point, end: Point) => {
    out.push({ type: 'cubicTo', c1x: c1.x, c1y: c1.y, c2x: c2.x, c2y: c2.y, x: end.x, y: end.y });
    current = end;
  };
  const quadTo = (control: Point, end: Point) => {
    const from = current;
    cubicTo(
      { x: from.x + (2 / 3) * (control.x - from.x), y: from.y + (2 / 3) * (control.y - from.y) },
      { x: end.x + (2 / 3) * (control.x - end.x), y: end.y + (2 / 3) * (control.y - end.y) },
      end,
    );
  };

  while (scan.peek() !== 'end') {
    if (scan.peek() === 'number') throw new Error(`${AREA}: number before any command`);
    const letter = scan.command();
    const command = letter.toUpperCase();
    const relative = letter !== command;
    if (command === 'Z') {
      if (!moved) throw new Error(`${AREA}: close before moveTo`);
      out.push({ type: 'close' });
      current = start;
      lastCubic = lastQuad = null;
      continue;
    }
    if (command !== 'M' && !moved) throw new Error(`${AREA}: draw command before moveTo`);
    if (scan.peek() !== 'number') throw new Error(`${AREA}: ${MISSING[command]!}`);
    // A point read relative to the current point of its own group.
    const point = (xName: string, yName: string): Point => {
      const x = scan.number(xName);
      const y = scan.number(yName);
      return relative ? { x: current.x + x, y: current.y + y } : { x, y };
    };
    let first = true;
    while (scan.peek() === 'number') {
      let cubicControl: Point | null = null;
      let quadControl: Point | null = null;
      switch (command) {
        case 'M': {
          const p = point(first ? 'moveTo.x' : 'lineTo.x', first ? 'moveTo.y' : 'lineTo.y');
          if (first) {
            out.push({ type: 'moveTo', x: p.x, y: p.y });
            current = start = p;
            moved = true;
          } else lineTo(p);
          break;
        }
        case 'L':
          lineTo(point('lineTo.x', 'lineTo.y'));
          break;
        case 'H': {
          const x = scan.number('horizontalTo.x');
          lineTo({ x: relative ? current.x + x : x, y: current.y });
          break;
        }
        case 'V': {
          const y = scan.number('verticalTo.y');
          lineTo({ x: current.x, y: relative ? current.y + y : y });
          break;
        }
        case 'C': {
          const c1 = point('cubicTo.c1x', 'cubicTo.c1y');
          const c2 = point('cubicTo.c2x', 'cubicTo.c2y');
          const end = point('cubicTo.x', 'cubicTo.y');
          cubicTo(c1, c2, end);
          cubicControl = c2;
          break;
        }
        case 'S': {
          const c1: Point = lastCubic ? { x: 2 * current.x - lastCubic.x, y: 2 * current.y - lastCubic.y } : current;
          const c2 = point('smoothCubic.c2x', 'smoothCubic.c2y');
          const end = point('smoothCubic.x', 'smoothCubic.y');
          cubicTo(c1, c2, end);
          cubicControl = c2;
          break;
        }
        case 'Q': {
          const control = point('quadTo.cx', 'quadTo.cy');
          const end = point('quadTo.x', 'quadTo.y');
          quadTo(control, end);
          quadControl = control;
          break;
        }
        case 'T': {
          const control: Point = lastQuad ? { x: 2 * current.x - lastQuad.x, y: 2 * current.y - lastQuad.y } : current;
          const end = point('smoothQuadTo.x', 'smoothQuadTo.y');
          quadTo(control, end);
          quadControl = control;
          break;
        }
        case 'A': {
          const rx = scan.number('arcTo.rx');
          const ry = scan.number('arcTo.ry');
          const rotation = scan.number('arcTo.rotation');
          const large = scan.flag('arcTo.largeArcFlag');
          const sweep = scan.flag('arcTo.sweepFlag');
          const end = point('arcTo.x', 'arcTo.y');
          const pieces = arcToCubics(current, rx, ry, rotation, large, sweep, end);
          if (pieces.length === 0) lineTo(end);
          else for (const piece of pieces) cubicTo(piece.c1, piece.c2, piece.end);
          current = end;
          break;
        }
      }
      lastCubic = cubicControl;
      lastQuad = quadControl;
      first = false;
    }
  }
  return out;
}

export interface CubicPiece {
  readonly c1: Point;
  readonly c2: Point;
  readonly end: Point;
}

/** The endpoint-to-centre arc conversion of SVG, in cubic pieces of at most 90 degrees; none when degenerate. */
export function arcToCubics(
  from: Point,
  rxIn: number,
  ryIn: number,
  rotationDeg: number,
  largeArc: boolean,
  sweep: boolean,
  to: Point,
): CubicPiece[] {
  let rx = Math.abs(rxIn);
  let ry = Math.abs(ryIn);
  if (rx === 0 || ry === 0 || (from.x === to.x && from.y === to.y)) return [];
  const phi = (rotationDeg * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const hx = (from.x - to.x) / 2;
  const hy = (from.y - to.y) / 2;
  const x1 = cos * hx + sin * hy;
  const y1 = -sin * hx + cos * hy;
  const lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= Math.sqrt(lambda);
    ry *= Math.sqrt(lambda);
  }
  const numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  if (denominator === 0) return [];
  const coefficient = (largeArc === sweep ? -1 : 1) * Math.sqrt(Math.max(0, numerator / denominator));
  const cxp = (coefficient * rx * y1) / ry;
  const cyp = (-coefficient * ry * x1) / rx;
  const cx = cos * cxp - sin * cyp + (from.x + to.x) / 2;
  const cy = sin * cxp + cos * cyp + (from.y + to.y) / 2;
  const u = { x: (x1 - cxp) / rx, y: (y1 - cyp) / ry };
  const v = { x: (-x1 - cxp) / rx, y: (-y1 - cyp) / ry };
  const theta1 = signedAngle({ x: 1, y: 0 }, u);
  let delta = signedAngle(u, v);
  if (!sweep && delta > 0) delta -= 2 * Math.PI;
  if (sweep && delta < 0) delta += 2 * Math.PI;

  const count = Math.max(1, Math.ceil(Math.abs(delta) / (Math.PI / 2)));
  const step = delta / count;
  const k = (4 / 3) * Math.tan(step / 4);
  const map = (p: number, q: number): Point => ({
    x: cx + cos * rx * p - sin * ry * q,
    y: cy + sin * rx * p + cos * ry * q,
  });
  const pieces: CubicPiece[] = [];
  let theta = theta1;
  for (let i = 0; i < count; i++) {
    const a = Math.cos(theta);
    const b = Math.sin(theta);
    const c = Math.cos(theta + step);
    const e = Math.sin(theta + step);
    pieces.push({ c1: map(a - k * b, b + k * a), c2: map(c + k * e, e - k * c), end: map(c, e) });
    theta += step;
  }
  return pieces;
}

function signedAngle(a: Point, b: Point): number {
  const la = Math.hypot(a.x, a.y);
  const lb = Math.hypot(b.x, b.y);
  if (la === 0 || lb === 0) throw new Error(`${AREA}: zero-magnitude arc vector`);
  const angle = Math.acos(Math.min(1, Math.max(-1, (a.x * b.x + a.y * b.y) / (la * lb))));
  return a.x * b.y - a.y * b.x >= 0 ? angle : -angle;
}
