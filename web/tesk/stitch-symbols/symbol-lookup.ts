// Finding a stitch's artwork: the v2 entry when the style asks for it, then the classic
// table, then a cable drawn from its id. `stitchSymbol` is pure and makes a cable's artwork
// anew on each call; a `SymbolCache` (one per drawing surface that looks symbols up every
// frame) keeps each cable's artwork per style.
import { parseCableId } from '../chart-model/api.ts';
import { cableSymbol } from './cable-symbols.ts';
import { classicSymbols, v2SymbolOverrides } from './classic-symbols.ts';
import type { StitchSymbol, SymbolStyle } from './symbol-types.ts';

function tableSymbol(stitchId: string, style: SymbolStyle): StitchSymbol | undefined {
  if (style === 'v2' && Object.hasOwn(v2SymbolOverrides, stitchId)) return v2SymbolOverrides[stitchId];
  return Object.hasOwn(classicSymbols, stitchId) ? classicSymbols[stitchId] : undefined;
}

/**
 * The artwork of a stitch, or undefined when it has none (the caller then shows text). A
 * cable id with impossible counts ("9/1 RC") throws the cable's validation error.
 */
export function stitchSymbol(stitchId: string, style: SymbolStyle = 'classic'): StitchSymbol | undefined {
  const entry = tableSymbol(stitchId, style);
  if (entry !== undefined) return entry;
  const span = typeof stitchId === 'string' ? parseCableId(stitchId) : null;
  return span === null ? undefined : cableSymbol(span, style);
}

export class SymbolCache {
  private readonly cables = new Map<string, StitchSymbol | null>();

  /** `stitchSymbol`, except that a cable is made once per style and a broken cable id reads
   *  as having no artwork (a chart may hold any text as a stitch id). */
  lookup(stitchId: string, style: SymbolStyle): StitchSymbol | undefined {
    const entry = tableSymbol(stitchId, style);
    if (entry !== undefined) return entry;
    const key = `${style}\n${stitchId}`;
    let cable = this.cables.get(key);
    if (cable === undefined) {
      try {
        cable = stitchSymbol(stitchId, style) ?? null;
      } catch {
        cable = null;
      }
      this.cables.set(key, cable);
    }
    return cable ?? undefined;
  }
}
