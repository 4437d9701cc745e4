// Draws every stitch symbol in both styles on one PNG sheet, for looking at the artwork:
//   node --import tsx scripts/symbol-sheet.ts [out.png]   (default build/symbol-sheet.png)
// Each stitch gets two tiles (classic, then v2) drawn as the canvas draws them: ink on a
// yarn-coloured cell, stroke width 8, round caps and joins. Rendered by Debian's Chromium.
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { stitchSymbol, type StitchSymbol, type SymbolStyle } from '../web/tesk/stitch-symbols/api.ts';
import { BUILTIN_STITCHES } from '../web/tesk/chart-model/builtin-stitches.ts';

const out = resolve(process.argv[2] ?? 'build/symbol-sheet.png');
const CELL = 48;
const ids = [...BUILTIN_STITCHES.map((s) => s.id), '2/2 RC', '2/2 LC', '2/1 RPC', '1/2 LPC', '1/1 LC kp', '3/3 LC'];

function tile(symbol: StitchSymbol | undefined, style: SymbolStyle): string {
  const w = symbol?.w ?? 100;
  const paths = (symbol?.paths ?? [])
    .map((p) =>
      p.fill
        ? `<path d="${p.d}" fill="#222"/>`
        : `<path d="${p.d}" fill="none" stroke="#222" stroke-width="8" stroke-linecap="round" stroke-linejoin="round"/>`,
    )
    .join('');
  const width = (CELL * w) / 100;
  return `<svg width="${width}" height="${CELL}" viewBox="0 0 ${w} 100" title="${style}">
    <rect width="${w}" height="100" fill="#f6c9a8" stroke="#999" stroke-width="1"/>${paths}</svg>`;
}

const rows = ids
  .map((id) => {
    const cells = (['classic', 'v2'] as const).map((style) => tile(stitchSymbol(id, style), style)).join('');
    return `<div class="item"><div class="tiles">${cells}</div><div class="label">${id}</div></div>`;
  })
  .join('');
const html = `<!doctype html><html><body style="margin:8px;font:11px sans-serif;background:#fff">
<style>.grid{display:flex;flex-wrap:wrap;gap:8px;width:1400px}.item{display:flex;flex-direction:column;align-items:center}
.tiles{display:flex;gap:4px}.label{margin-top:2px}</style><div class="grid">${rows}</div></body></html>`;

const browser = await chromium.launch({
  executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1420, height: 600 } });
  await page.setContent(html);
  mkdirSync(dirname(out), { recursive: true });
  await page.screenshot({ path: out, fullPage: true });
  console.log(`symbol sheet: ${out}`);
} finally {
  await browser.close();
}
