// A stand-in for the chart canvas's symbol artwork table in tests and benchmarks: the entries
// whose path data is fixed, verbatim, plus the circle and dot shapes described for yo, sl1b
// and the v2 purl. The real table plugs in through the same SymbolArtwork parameter.
import type { StitchSymbol, SymbolArtwork } from '../render-model-types.ts';

const stroke = (d: string) => ({ d });
const filled = (d: string) => ({ d, fill: true });

// An ellipse as four quarter arcs, starting at its rightmost point.
function ellipse(cx: number, cy: number, rx: number, ry: number): string {
  const arc = (x: number, y: number) => `A ${rx},${ry} 0 0,1 ${x},${y}`;
  return `M ${cx + rx},${cy} ${arc(cx, cy + ry)} ${arc(cx - rx, cy)} ${arc(cx, cy - ry)} ${arc(cx + rx, cy)} Z`;
}

export const FIXTURE_CLASSIC_SYMBOLS: Readonly<Record<string, StitchSymbol>> = {
  knit: { w: 100, paths: [stroke('M 50.0000267968,90.000047562 L 50.0000267968,10.0000047151')] },
  purl: { w: 100, paths: [stroke('M 10.0000758081,50.0000260409 L 90.000118655,50.0000260409')] },
  k2tog: {
    w: 100,
    paths: [
      stroke('m 10.0000058456,90.0001388212 l 50.0000263701,-70.0000369181'),
      stroke('M 90.0000473402,90.0001396813 L 40.0000228598,50.0001155617'),
    ],
  },
  ssk: {
    w: 100,
    paths: [
      stroke('m 90.001087309,90.0001388212 l -50.0000263701,-70.0000369181'),
      stroke('M 10.001043983,90.0001396813 L 60.0010457862,50.0001155617'),
    ],
  },
  yo: {
    w: 100,
    paths: [stroke('M 80,50 A 30,30 0 0,1 50,80 A 30,30 0 0,1 20,50 A 30,30 0 0,1 50,20 A 30,30 0 0,1 80,50')],
  },
  co: {
    w: 100,
    paths: [stroke('m 10.0889912746,50.0000282598 c 0,50.0000244803 80.0000557984,50.0000244803 80.0000935937,0')],
  },
  bo: {
    w: 100,
    paths: [stroke('m 10.089065684,90.0000486 c 0,-50.0000282598 80.0000557984,-50.0000282598 80.0000557984,0')],
  },
  turnl: { w: 100, paths: [stroke('M 85 35 H 42 A 15 15 0 0 0 42 65 H 85 M 73 53 L 85 65 L 73 77')] },
  turnr: { w: 100, paths: [stroke('M 15 35 H 58 A 15 15 0 0 1 58 65 H 15 M 27 53 L 15 65 L 27 77')] },
  sl1b: {
    w: 100,
    paths: [
      stroke('m 58.0002041546,20.000010548 l 30.0000162,10.000005274'),
      stroke('M 80.000245011,10.000374735 L 50.0002250315,90.0004180609 L 20.0002163906,10.000374735'),
      filled(ellipse(50, 40, 10, 9.875)),
    ],
  },
};

export const FIXTURE_V2_OVERRIDES: Readonly<Record<string, StitchSymbol>> = {
  knit: { w: 100, paths: [] },
  purl: { w: 100, paths: [filled(ellipse(50, 50, 10, 9.875))] },
};

/** The v2 override first when the style asks for it, then the classic entry. */
export const fixtureArtwork: SymbolArtwork = (stitchId, style) =>
  (style === 'v2' ? FIXTURE_V2_OVERRIDES[stitchId] : undefined) ?? FIXTURE_CLASSIC_SYMBOLS[stitchId];
