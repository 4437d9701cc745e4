// The artwork of the 74 built-in stitches ("classic") and the two entries the "v2" style
// changes. The telling rows are path data as given; the others are conventional chart
// symbols drawn from shapes: decreases as strokes converging on the stitch they make,
// increases as strokes diverging from the stitch they start from, twisted stitches with a
// crossing tick, slipped stitches as a V, brioche stitches under an arch, purl forms with
// the purl dot, and left and right forms as mirror images of each other.
import {
  arch,
  cup,
  dot,
  inset,
  joined,
  line,
  mirror,
  numeral,
  pathOf,
  purlDot,
  ring,
  verbatim,
  type Shape,
} from './path-text.ts';
import type { StitchSymbol } from './symbol-types.ts';

const symbol = (shapes: readonly Shape[], w = 100): StitchSymbol =>
  Object.freeze({ w, paths: Object.freeze(shapes.map(pathOf)) });

const shiftX = (shapes: readonly Shape[], dx: number): Shape[] => inset(shapes, dx, 0, 100);

// Plain shapes that others are built from.
const K2TOG: Shape[] = [line([10, 90], [60, 20]), line([90, 90], [40, 50])];
const K3TOG: Shape[] = [...K2TOG, line([50, 90], [25, 69])];
const K4TOG: Shape[] = [...K2TOG, line([63, 90], [30, 62]), line([37, 90], [20, 76])];
// The purl dot sits in the corner the converging strokes leave free.
const PURL_MARK = dot(80, 28);
const P2TOG: Shape[] = [...K2TOG, PURL_MARK];
const P3TOG: Shape[] = [...K3TOG, PURL_MARK];
const P4TOG: Shape[] = [...K4TOG, PURL_MARK];
const PEAK: Shape = line([15, 90], [50, 22], [85, 90]);
const CDD: Shape[] = [PEAK, line([50, 22], [50, 90])];
const CDDP: Shape[] = [PEAK, dot(50, 72)];
// Slip, knit 2 together, pass over: the left-leaning decrease with the passed stitch rising
// from the middle.
const SK2P: Shape[] = [...mirror(K2TOG), line([50, 90], [50, 34])];
const SLIP_V: Shape = line([80, 10], [50, 90], [20, 10]);
const STRAND = line([8, 62], [92, 62]);
const KNITWISE_TICK = line([42, 20], [12, 30]);
const FAN: Shape[] = [line([50, 88], [16, 16]), line([50, 88], [84, 16])];
const KFB: Shape[] = [line([20, 14], [50, 70], [80, 14]), line([24, 88], [76, 88])];
const KBF: Shape[] = [...KFB, line([50, 78], [50, 96])];
const PSI: Shape[] = [line([50, 90], [50, 12]), cup(20, 80, 12, 40)];
const M1L: Shape[] = [line([22, 16], [50, 88], [50, 16])];
const M1LP: Shape[] = [...M1L, dot(78, 30)];
const EARS: Shape[] = [line([10, 88], [32, 16], [50, 88]), line([50, 88], [68, 16], [90, 88])];
const MSD_PEAK = line([14, 88], [50, 14], [86, 88]);

// Brioche: an arch over the stitch; inside it a bar (knit), a dot (purl) or the plain
// stitch the brioche stitch amounts to, drawn smaller.
const BRIOCHE_ARCH = arch(10, 90, 90, 50);
const briocheOf = (plain: readonly Shape[]): Shape[] => [BRIOCHE_ARCH, ...inset(plain, 22, 32, 56)];
const BRK_CELL: Shape[] = [arch(20, 80, 88, 46), line([50, 36], [50, 84])];
const BRP_CELL: Shape[] = [arch(20, 80, 88, 46), dot(50, 62)];
const YO_CELL: Shape[] = [ring(50, 50, 30)];

const slipYarnOverV = (dx: number): Shape => line([62 + dx, 28], [50 + dx, 86], [38 + dx, 28]);

/** A tree trunk with `pairs` branches rising from it: one stitch made into many. */
function tree(pairs: number): Shape[] {
  const shapes: Shape[] = [line([50, 90], [50, 12])];
  const step = pairs === 1 ? 0 : 60 / pairs;
  for (let i = 0; i < pairs; i++) {
    const y = pairs === 1 ? 62 : 78 - i * step;
    const rise = pairs === 1 ? 28 : Math.min(24, step + 4);
    shapes.push(line([24, y - rise], [50, y], [76, y - rise]));
  }
  return shapes;
}

const msd = (digit: string): Shape[] => [MSD_PEAK, numeral(digit, 42, 50, 16, 30, 5)];

export const classicSymbols: Readonly<Record<string, StitchSymbol>> = Object.freeze({
  // Telling rows: path data as given.
  knit: symbol([verbatim('M 50.0000267968,90.000047562 L 50.0000267968,10.0000047151')]),
  purl: symbol([verbatim('M 10.0000758081,50.0000260409 L 90.000118655,50.0000260409')]),
  k2tog: symbol([
    verbatim('m 10.0000058456,90.0001388212 l 50.0000263701,-70.0000369181'),
    verbatim('M 90.0000473402,90.0001396813 L 40.0000228598,50.0001155617'),
  ]),
  ssk: symbol([
    verbatim('m 90.001087309,90.0001388212 l -50.0000263701,-70.0000369181'),
    verbatim('M 10.001043983,90.0001396813 L 60.0010457862,50.0001155617'),
  ]),
  yo: symbol(YO_CELL),
  co: symbol([verbatim('m 10.0889912746,50.0000282598 c 0,50.0000244803 80.0000557984,50.0000244803 80.0000935937,0')]),
  bo: symbol([verbatim('m 10.089065684,90.0000486 c 0,-50.0000282598 80.0000557984,-50.0000282598 80.0000557984,0')]),
  turnl: symbol([verbatim('M 85 35 H 42 A 15 15 0 0 0 42 65 H 85 M 73 53 L 85 65 L 73 77')]),
  turnr: symbol([verbatim('M 15 35 H 58 A 15 15 0 0 1 58 65 H 15 M 27 53 L 15 65 L 27 77')]),
  sl1b: symbol([
    verbatim('m 58.0002041546,20.000010548 l 30.0000162,10.000005274'),
    verbatim('M 80.000245011,10.000374735 L 50.0002250315,90.0004180609 L 20.0002163906,10.000374735'),
    purlDot(50, 40),
  ]),

  // Decreases.
  p2tog: symbol(P2TOG),
  ssp: symbol(mirror(P2TOG)),
  k3tog: symbol(K3TOG),
  sssk: symbol(mirror(K3TOG)),
  p3tog: symbol(P3TOG),
  sssp: symbol(mirror(P3TOG)),
  k4tog: symbol(K4TOG),
  ssssk: symbol(mirror(K4TOG)),
  p4tog: symbol(P4TOG),
  ssssp: symbol(mirror(P4TOG)),
  cdd: symbol(CDD),
  cddp: symbol(CDDP),
  sk2p: symbol(SK2P),
  dsd: symbol(mirror(SK2P)),
  msd3: symbol(msd('3')),
  msd5: symbol(msd('5')),
  msd7: symbol(msd('7')),
  bunnyears: symbol(EARS),
  bunnyearsbk: symbol([...EARS, line([38, 70], [62, 70])]),

  // Slipped stitches: a V; the tick marks a knitwise slip, the strand a yarn held in front.
  sl1f: symbol([SLIP_V, STRAND]),
  sl1kb: symbol([SLIP_V, KNITWISE_TICK]),
  sl1kf: symbol([SLIP_V, KNITWISE_TICK, STRAND]),
  sl1yo: symbol([slipYarnOverV(0), arch(12, 88, 88, 46)]),
  sl2yo: symbol([slipYarnOverV(0), slipYarnOverV(100), arch(12, 188, 88, 46, 38)], 200),

  // Increases.
  byo: symbol([ring(50, 50, 30), line([28, 72], [72, 28])]),
  yo2: symbol([ring(50, 50, 30), ring(50, 50, 13)]),
  m1l: symbol(M1L),
  m1r: symbol(mirror(M1L)),
  m1lp: symbol(M1LP),
  m1rp: symbol(mirror(M1LP)),
  kfb: symbol(KFB),
  pfb: symbol([...KFB, dot(50, 32, 8)]),
  kbf: symbol(KBF),
  pbf: symbol([...KBF, dot(50, 32, 8)]),
  kfbf: symbol(PSI),
  pfbf: symbol([...PSI, dot(35, 26, 7)]),
  kpk: symbol([...FAN, dot(50, 24)]),
  pkp: symbol([line([50, 88], [50, 14]), dot(22, 26), dot(78, 26)]),
  k1yok1: symbol([...FAN, ring(50, 28, 11)]),
  ctrdblinc: symbol([...FAN, line([50, 88], [50, 14])]),
  cti2: symbol(tree(1)),
  cti4: symbol(tree(2)),
  cti6: symbol(tree(3)),

  // Twisted stitches: the knit or purl bar crossed by a tick.
  ktbl: symbol([line([50, 90], [50, 10]), line([34, 58], [66, 42])]),
  ptbl: symbol([line([10, 50], [90, 50]), line([42, 66], [58, 34])]),

  // Brioche.
  brk: symbol(BRK_CELL),
  brp: symbol(BRP_CELL),
  brk2: symbol([...BRK_CELL, ...shiftX(BRK_CELL, 100)], 200),
  brp2: symbol([...BRP_CELL, ...shiftX(BRP_CELL, 100)], 200),
  brk2tog: symbol(briocheOf(K2TOG)),
  brssk: symbol(briocheOf(mirror(K2TOG))),
  brp2tog: symbol(briocheOf(P2TOG)),
  brssp: symbol(briocheOf(mirror(P2TOG))),
  brk3tog: symbol(briocheOf(K3TOG)),
  brsssk: symbol(briocheOf(mirror(K3TOG))),
  brp3tog: symbol(briocheOf(P3TOG)),
  brsssp: symbol(briocheOf(mirror(P3TOG))),
  brlsldec: symbol(briocheOf(SK2P)),
  brrsldec: symbol(briocheOf(mirror(SK2P))),
  brcdd: symbol(briocheOf(CDD)),
  brcddp: symbol(briocheOf(CDDP)),
  br4stdec: symbol([BRIOCHE_ARCH, numeral('4', 41, 44, 18, 32, 5)]),
  brkyobrk: symbol([joined([...BRK_CELL, ...shiftX(BRK_CELL, 200)]), ...shiftX(YO_CELL, 100)], 300),
  br4stinc: symbol(
    [
      joined([...BRK_CELL, ...shiftX(BRK_CELL, 200), ...shiftX(BRK_CELL, 400)]),
      joined([...shiftX(YO_CELL, 100), ...shiftX(YO_CELL, 300)]),
    ],
    500,
  ),
});

export const v2SymbolOverrides: Readonly<Record<string, StitchSymbol>> = Object.freeze({
  // A blank cell in the yarn colour.
  knit: symbol([]),
  purl: symbol([purlDot(50, 50)]),
});
