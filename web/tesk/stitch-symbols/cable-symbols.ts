// The artwork of a cable, made from its definition: one crossing line over the whole width,
// then a mark per column for its knit or purl content.
import { cableColumnContent, cableWidth, type CableSpan } from '../chart-model/api.ts';
import { line, pathOf, purlDot } from './path-text.ts';
import type { StitchSymbol, SymbolPath, SymbolStyle } from './symbol-types.ts';

export function cableSymbol(span: CableSpan, style: SymbolStyle): StitchSymbol {
  const n = cableWidth(span);
  const w = 100 * n;
  const crossing =
    span.hand === 'LC'
      ? line([10, 10], [100 * span.left - 30, 10], [100 * span.left + 30, 90], [w - 10, 90])
      : line([10, 90], [100 * span.right - 30, 90], [100 * span.right + 30, 10], [w - 10, 10]);
  const paths: SymbolPath[] = [pathOf(crossing)];
  for (let a = 0; a < n; a++) {
    const x = 100 * a + 50;
    const knit = cableColumnContent(span, a) === 'knit';
    if (style === 'classic') paths.push(pathOf(knit ? line([x, 70], [x, 30]) : line([x - 20, 50], [x + 20, 50])));
    else if (!knit) paths.push(pathOf(purlDot(x, 50)));
  }
  return Object.freeze({ w, paths: Object.freeze(paths) });
}
