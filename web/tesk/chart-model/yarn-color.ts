// The one rule for a yarn colour read from a file (a chart document, a legacy chart file, a
// chart inside a pattern set): every reader calls `readYarnColor`. A colour a browser reads (hex
// of 3, 4, 6 or 8 digits, rgb()/rgba(), hsl()/hsla(), a CSS colour name) is kept as "#rrggbb"
// (opaque: a yarn has no transparency); anything else becomes the default yarn colour, with a
// warning naming the yarn. The canvas, the exports and the simulation then all paint the same.
// Pure: no browser is asked, so Node, a worker and the page read a file alike.
import { FIRST_YARN_COLOR } from './chart-types.ts';

/** The colour a yarn takes when its file's colour cannot be read. */
export const DEFAULT_YARN_COLOR = FIRST_YARN_COLOR;

// CSS colour names, each followed by its six hex digits.
const NAMED_TABLE =
  'alicebluef0f8ff antiquewhitefaebd7 aqua00ffff aquamarine7fffd4 azuref0ffff beigef5f5dc ' +
  'bisqueffe4c4 black000000 blanchedalmondffebcd blue0000ff blueviolet8a2be2 browna52a2a ' +
  'burlywooddeb887 cadetblue5f9ea0 chartreuse7fff00 chocolated2691e coralff7f50 ' +
  'cornflowerblue6495ed cornsilkfff8dc crimsondc143c cyan00ffff darkblue00008b ' +
  'darkcyan008b8b darkgoldenrodb8860b darkgraya9a9a9 darkgreen006400 darkgreya9a9a9 ' +
  'darkkhakibdb76b darkmagenta8b008b darkolivegreen556b2f darkorangeff8c00 darkorchid9932cc ' +
  'darkred8b0000 darksalmone9967a darkseagreen8fbc8f darkslateblue483d8b ' +
  'darkslategray2f4f4f darkslategrey2f4f4f darkturquoise00ced1 darkviolet9400d3 ' +
  'deeppinkff1493 deepskyblue00bfff dimgray696969 dimgrey696969 dodgerblue1e90ff ' +
  'firebrickb22222 floralwhitefffaf0 forestgreen228b22 fuchsiaff00ff gainsborodcdcdc ' +
  'ghostwhitef8f8ff goldffd700 goldenroddaa520 gray808080 green008000 greenyellowadff2f ' +
  'grey808080 honeydewf0fff0 hotpinkff69b4 indianredcd5c5c indigo4b0082 ivoryfffff0 ' +
  'khakif0e68c lavendere6e6fa lavenderblushfff0f5 lawngreen7cfc00 lemonchiffonfffacd ' +
  'lightblueadd8e6 lightcoralf08080 lightcyane0ffff lightgoldenrodyellowfafad2 ' +
  'lightgrayd3d3d3 lightgreen90ee90 lightgreyd3d3d3 lightpinkffb6c1 lightsalmonffa07a ' +
  'lightseagreen20b2aa lightskyblue87cefa lightslategray778899 lightslategrey778899 ' +
  'lightsteelblueb0c4de lightyellowffffe0 lime00ff00 limegreen32cd32 linenfaf0e6 ' +
  'magentaff00ff maroon800000 mediumaquamarine66cdaa mediumblue0000cd mediumorchidba55d3 ' +
  'mediumpurple9370db mediumseagreen3cb371 mediumslateblue7b68ee mediumspringgreen00fa9a ' +
  'mediumturquoise48d1cc mediumvioletredc71585 midnightblue191970 mintcreamf5fffa ' +
  'mistyroseffe4e1 moccasinffe4b5 navajowhiteffdead navy000080 oldlacefdf5e6 olive808000 ' +
  'olivedrab6b8e23 orangeffa500 orangeredff4500 orchidda70d6 palegoldenrodeee8aa ' +
  'palegreen98fb98 paleturquoiseafeeee palevioletreddb7093 papayawhipffefd5 peachpuffffdab9 ' +
  'perucd853f pinkffc0cb plumdda0dd powderblueb0e0e6 purple800080 rebeccapurple663399 ' +
  'redff0000 rosybrownbc8f8f royalblue4169e1 saddlebrown8b4513 salmonfa8072 ' +
  'sandybrownf4a460 seagreen2e8b57 seashellfff5ee siennaa0522d silverc0c0c0 skyblue87ceeb ' +
  'slateblue6a5acd slategray708090 slategrey708090 snowfffafa springgreen00ff7f ' +
  'steelblue4682b4 tand2b48c teal008080 thistled8bfd8 tomatoff6347 turquoise40e0d0 ' +
  'violetee82ee wheatf5deb3 whiteffffff whitesmokef5f5f5 yellowffff00 yellowgreen9acd32';

let namedColors: Map<string, string> | undefined;
function named(name: string): string | undefined {
  namedColors ??= new Map(
    NAMED_TABLE.trim()
      .split(/\s+/)
      .map((entry) => [entry.slice(0, -6), `#${entry.slice(-6)}`] as const),
  );
  return namedColors.get(name);
}

const hex2 = (n: number) =>
  Math.round(Math.min(255, Math.max(0, n)))
    .toString(16)
    .padStart(2, '0');
const NUMBER = String.raw`[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?`;
const FUNCTION = new RegExp(
  String.raw`^(rgba?|hsla?)\(\s*(${NUMBER}(?:%|deg|turn|rad|grad)?)\s*[,\s]\s*(${NUMBER}%?)\s*[,\s]\s*(${NUMBER}%?)\s*(?:[,/]\s*(${NUMBER}%?)\s*)?\)$`,
);

/** "#rrggbb" for a colour a browser reads, else null. */
export function parseCssColor(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim().toLowerCase();
  const hex = /^#([0-9a-f]{3,8})$/.exec(text)?.[1];
  if (hex !== undefined) {
    if (hex.length === 3 || hex.length === 4) return `#${[...hex.slice(0, 3)].map((d) => d + d).join('')}`;
    if (hex.length === 6 || hex.length === 8) return `#${hex.slice(0, 6)}`;
    return null;
  }
  const name = named(text);
  if (name !== undefined) return name;
  const fn = FUNCTION.exec(text);
  if (fn === null) return null;
  const [, kind, a, b, c] = fn as unknown as [string, string, string, string, string];
  if (kind.startsWith('rgb')) {
    const channels = [a, b, c];
    // Either all percentages or all numbers, as in CSS.
    const percent = channels.map((v) => v.endsWith('%'));
    if (percent.some((p) => p !== percent[0]) || channels.some((v) => /[a-z]$/.test(v))) return null;
    const values = channels.map((v) => (v.endsWith('%') ? (parseFloat(v) * 255) / 100 : parseFloat(v)));
    return `#${values.map(hex2).join('')}`;
  }
  if (!b.endsWith('%') || !c.endsWith('%')) return null;
  const hue = hueDegrees(a);
  if (hue === null) return null;
  return `#${hslToRgb(hue, parseFloat(b) / 100, parseFloat(c) / 100)
    .map(hex2)
    .join('')}`;
}

function hueDegrees(text: string): number | null {
  const number = parseFloat(text);
  if (text.endsWith('%')) return null;
  if (text.endsWith('turn')) return number * 360;
  if (text.endsWith('grad')) return number * 0.9;
  if (text.endsWith('rad')) return (number * 180) / Math.PI;
  return number;
}

function hslToRgb(hue: number, saturation: number, lightness: number): number[] {
  const s = Math.min(1, Math.max(0, saturation));
  const l = Math.min(1, Math.max(0, lightness));
  const h = (((hue % 360) + 360) % 360) / 30;
  const a = s * Math.min(l, 1 - l);
  return [0, 8, 4].map((n) => {
    const k = (n + h) % 12;
    return (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))) * 255;
  });
}

/** The colour a yarn read from a file keeps: its own as "#rrggbb", or the default colour with a
 *  warning naming the yarn. */
export function readYarnColor(value: unknown, yarnName: string, warn: (message: string) => void): string {
  const color = parseCssColor(value);
  if (color !== null) return color;
  warn(
    `tesk chart: yarn "${yarnName}" has the colour ${JSON.stringify(value) ?? String(value)}, which is not a colour; it takes the default yarn colour ${DEFAULT_YARN_COLOR}`,
  );
  return DEFAULT_YARN_COLOR;
}
