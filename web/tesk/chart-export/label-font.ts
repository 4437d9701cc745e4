// The label font of vector PDF pages and its subsetter: fetched once per page life and shared
// by every later export. A failed load is forgotten, so the next export tries again. The
// loader is an object the page makes once (no module state); how an asset name becomes a
// request is its caller's (the page addresses them relative to the main script).
import type { FontSubsetter } from '../pdf-writer/api.ts';
import { instantiateSubsetter } from './hb-subsetter.ts';
import { parseSfnt, type LabelFont } from './sfnt-font.ts';

export const LABEL_FONT_ASSET = 'roboto-400-normal.ttf';
export const SUBSETTER_ASSET = 'hb-subset.wasm';

export interface LoadedLabelFont {
  readonly font: LabelFont;
  readonly bytes: Uint8Array;
}

/** The label font, its file and the subsetter: what vector PDF pages need for their texts. */
export interface LabelFontKit {
  readonly font: LabelFont;
  readonly fontBytes: Uint8Array;
  readonly subsetter: FontSubsetter;
}

/** Fetches one web-client asset by its name. */
export type AssetFetch = (name: string) => Promise<Response>;

/** Assets addressed relative to a base (the folder of the main script). */
export function assetFetchFrom(base: string | URL, fetchFn: typeof fetch = fetch): AssetFetch {
  return (name) => fetchFn(new URL(name, base));
}

export class LabelFontLoader {
  private font: Promise<LoadedLabelFont> | undefined;
  private subsetter: Promise<FontSubsetter> | undefined;

  constructor(private readonly fetchAsset: AssetFetch) {}

  loadLabelFont(): Promise<LoadedLabelFont> {
    this.font ??= this.forgetOnFailure(
      (async () => {
        const response = await this.fetchAsset(LABEL_FONT_ASSET);
        if (!response.ok) throw new Error(`chart-export-pdf-font: failed to fetch label font (${response.status})`);
        const bytes = new Uint8Array(await response.arrayBuffer());
        return { font: parseSfnt(bytes), bytes };
      })(),
      () => (this.font = undefined),
    );
    return this.font;
  }

  loadSubsetter(): Promise<FontSubsetter> {
    this.subsetter ??= this.forgetOnFailure(
      (async () => {
        const response = await this.fetchAsset(SUBSETTER_ASSET);
        if (!response.ok) {
          throw new Error(`pdf font subsetter: failed to fetch ${SUBSETTER_ASSET} (${response.status})`);
        }
        return instantiateSubsetter(await response.arrayBuffer());
      })(),
      () => (this.subsetter = undefined),
    );
    return this.subsetter;
  }

  async loadLabelFontAndSubsetter(): Promise<LabelFontKit> {
    const [font, subsetter] = await Promise.all([this.loadLabelFont(), this.loadSubsetter()]);
    return { font: font.font, fontBytes: font.bytes, subsetter };
  }

  private forgetOnFailure<T>(load: Promise<T>, forget: () => void): Promise<T> {
    return load.catch((error: unknown) => {
      forget();
      throw error;
    });
  }
}
