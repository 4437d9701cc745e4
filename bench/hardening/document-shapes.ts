// The hardening bench of documents shaped past what a chart or a pattern library holds: each
// attack opened in the built page (or read for its patterns, as the pattern dialog's recovery
// reads a file) beside a real document of the same byte size, with the peak resident memory
// summed over the browser's processes, what is left after, the longest page stall and whether
// the page still takes an edit. Goal: every attack refused within 2x of its real document's
// memory and without a stall over 1 s.
// Run: node --import tsx bench/hardening/document-shapes.ts [scale]   (scale 1 is the issue's
// sizes, 0.25 a quicker look; TESK_BENCH_ONLY=<text> runs the files it names)
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveBuiltPage } from '../../web/e2e/harness.ts';
import { realArchiveOfSize, writeBytes, type BenchFile } from './page-files.ts';
import { openOne, type Figures } from './page-measure.ts';
import { shapedDocuments } from './shaped-documents.ts';

const scale = Number(process.argv[2] ?? '1');
const only = process.env.TESK_BENCH_ONLY;
const MIB = 1024 * 1024;

const folder = mkdtempSync(join(tmpdir(), 'tesk-bench-shapes-'));
const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
try {
  const mib = (bytes: number) => `${(bytes / MIB).toFixed(0)} MiB`;
  console.log(
    `scale ${scale}; memory is the browser's processes' resident memory summed: peak and left 2 s after, over the page before the open`,
  );
  console.log(
    'file                                                 size     peak rise   left   longest stall  answers  outcome',
  );
  const line = (name: string, file: BenchFile, figures: Figures) => {
    const size = file.bytes < MIB ? `${(file.bytes / 1024).toFixed(0)} KiB` : mib(file.bytes);
    const stall = Number.isNaN(figures.longestStall) ? '-' : `${figures.longestStall.toFixed(0)} ms`;
    console.log(
      `${name.padEnd(50)}${size.padStart(9)}  +${mib(figures.peakBytes - figures.baseBytes).padStart(8)} +${mib(Math.max(0, figures.leftBytes - figures.baseBytes)).padStart(8)}  ${stall.padStart(9)}      ${figures.answers ? 'yes' : 'NO '}   ${figures.outcome}`,
    );
  };
  const ratios: string[] = [];
  for (const [index, attack] of shapedDocuments(scale).entries()) {
    if (only && !attack.name.includes(only)) continue;
    const bytes = attack.bytes();
    const path = join(folder, `attack-${index}.tesk`);
    await writeBytes(path, bytes);
    const realPath = join(folder, `real-${index}.tesk`);
    await writeBytes(realPath, realArchiveOfSize(bytes.length));
    const file = { name: attack.name, path, bytes: bytes.length };
    const real = { name: `${attack.name} (real)`, path: realPath, bytes: statSync(realPath).size };
    const attackFigures = await openOne(served.origin, file, attack.kind);
    line(attack.name, file, attackFigures);
    const realFigures = await openOne(served.origin, real, attack.kind);
    line('  real document of the same size', real, realFigures);
    const rise = (figures: Figures) => Math.max(1, figures.peakBytes - figures.baseBytes);
    ratios.push(
      `  ${attack.name.padEnd(48)} memory rise ${(rise(attackFigures) / rise(realFigures)).toFixed(2)}x, stall ${attackFigures.longestStall.toFixed(0)} ms`,
    );
  }
  console.log('attack / real document of the same size (goal: at most 2x, no stall over 1 s):');
  for (const ratio of ratios) console.log(ratio);
} finally {
  await served.stop();
  rmSync(folder, { recursive: true, force: true });
}
