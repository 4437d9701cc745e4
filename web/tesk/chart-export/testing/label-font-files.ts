// The label font and the subsetter as installed on this machine (Debian's Roboto, the npm
// HarfBuzz build): the same files the web build copies into the webroot.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { LABEL_FONT_ASSET, SUBSETTER_ASSET, type AssetFetch } from '../label-font.ts';

export const LABEL_FONT_FILE = '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf';
export const SUBSETTER_FILE = fileURLToPath(
  new URL('../../../../node_modules/harfbuzzjs/dist/harfbuzz-subset.wasm', import.meta.url),
);

/** Answers the two asset names from the installed files, like the local server does. */
export const installedAssetFetch: AssetFetch = async (name) => {
  const file = name === LABEL_FONT_ASSET ? LABEL_FONT_FILE : name === SUBSETTER_ASSET ? SUBSETTER_FILE : undefined;
  if (file === undefined) return new Response('not found', { status: 404 });
  return new Response(new Uint8Array(await readFile(file)));
};
