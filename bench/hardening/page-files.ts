// The files of the page's hardening bench, written to a folder: each attack on the page's file
// reading, and beside it a real document of the same byte size (a chart of pseudo-random cells
// for an archive, a real chart file padded with spaces for a plain chart file).
import { createWriteStream, statSync } from 'node:fs';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { zipSync, strToU8 } from 'fflate';
import { sampleSequence } from '../document/sample-documents.ts';
import { SIM_FILE_DEFAULTS, writeSimSection } from '../../web/tesk/store-tesk-sim/sim-params.ts';

const SIM_SETTINGS = writeSimSection(SIM_FILE_DEFAULTS).params;

const MIB = 1024 * 1024;

export interface BenchFile {
  readonly name: string;
  readonly path: string;
  readonly bytes: number;
}

/** Writes `total` bytes made of `head`, `fill` repeated and `tail` (fill cut to fit). */
async function writeRepeated(path: string, head: string, fill: string, total: number, tail: string): Promise<void> {
  const out = createWriteStream(path);
  const write = (text: string | Uint8Array) =>
    new Promise<void>((resolve, reject) => out.write(text, (error) => (error ? reject(error) : resolve())));
  await write(head);
  const body = total - Buffer.byteLength(head) - Buffer.byteLength(tail);
  const block = fill.repeat(Math.max(1, Math.floor(MIB / fill.length)));
  let left = body;
  while (left > 0) {
    const piece = left >= block.length ? block : block.slice(0, left - (left % fill.length) || left);
    await write(piece);
    left -= piece.length;
  }
  await write(tail);
  await new Promise<void>((resolve, reject) => out.end((error?: Error | null) => (error ? reject(error) : resolve())));
}

export function writeBytes(path: string, bytes: Uint8Array): Promise<void> {
  return new Promise((resolve, reject) => {
    const out = createWriteStream(path);
    out.end(bytes, (error?: Error | null) => (error ? reject(error) : resolve()));
  });
}

const yarn = (id: string, color: string) => ({
  id,
  name: id,
  color,
  model: undefined,
});

/** A version 5 chart record of `rows` rows of `width` cells drawn from a fixed sequence. */
function realChart(width: number, rows: number): Record<string, unknown> {
  const next = sampleSequence();
  const stitches = ['knit', 'purl', 'k2tog', 'ssk', 'yo', 'no-stitch'];
  const yarns = Array.from({ length: 8 }, (_, i) =>
    yarn(`id_${i + 1}`, `#${(0x102030 * (i + 1)).toString(16).slice(-6).padStart(6, '0')}`),
  );
  return {
    version: 5,
    meta: { title: 'Bench chart', createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-01T00:00:00.000Z' },
    castOnWidth: width,
    gauge: { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' },
    rows: Array.from({ length: rows }, () =>
      Array.from({ length: width }, () => ({ s: stitches[next() % stitches.length], y: `id_${(next() % 8) + 1}` })),
    ),
    yarns: yarns.map(({ model: _model, ...rest }) => rest),
    repeatGroups: [],
    knittingMode: 'flat-rs-start',
  };
}

function tesk(sections: Record<string, string>, extra: Record<string, Uint8Array> = {}): Uint8Array {
  const names = Object.keys(sections);
  const manifest = { version: '1.0.0', plugins: names.map((name) => ({ name, version: '1.0.0' })), layerCount: 0 };
  const document = `{${names
    .map((name) => `"${name}":{"pluginName":"${name}","version":"1.0.0","data":${sections[name]}}`)
    .join(',')}}`;
  return zipSync(
    { ...extra, 'manifest.json': strToU8(JSON.stringify(manifest)), 'document.json': strToU8(document) },
    { level: 9 },
  );
}

/** A .tesk archive of this document.json as written, its manifest listing `names`. */
export function rawTesk(names: string[], documentJson: string): Uint8Array {
  const manifest = { version: '1.0.0', plugins: names.map((name) => ({ name, version: '1.0.0' })), layerCount: 0 };
  // An incompressible entry the reader ignores, so the archive passes the ratio cap.
  const padding = new Uint8Array(randomBytes(Math.ceil(documentJson.length / 200)));
  return zipSync(
    {
      'padding.bin': padding,
      'manifest.json': strToU8(JSON.stringify(manifest)),
      'document.json': strToU8(documentJson),
    },
    { level: 9 },
  );
}

/** Sections whose values are given as written (not as section records). */
export function rawSections(sections: Array<[string, string]>): string {
  return `{${sections.map(([name, value]) => `"${name}":${value}`).join(',')}}`;
}

/** A real chart document of about `bytes` bytes: as many rows of random cells as it takes. */
export function realArchiveOfSize(bytes: number): Uint8Array {
  let rows = 16;
  for (;;) {
    const archive = tesk({ 'TESK_CHART_STATE@1': JSON.stringify(realChart(1000, rows)) });
    if (archive.length >= bytes || rows >= 2000) return archive;
    rows = Math.min(2000, Math.ceil((rows * bytes) / archive.length));
  }
}

/** Emptied arrays packed about 1000:1, with an incompressible entry the reader ignores so the
 *  archive passes the ratio cap. */
function inflatingArchive(unpacked: number, section: string): Uint8Array {
  const data = `[${'[],'.repeat(Math.floor(unpacked / 3) - 1)}[]]`;
  const floor = 64 * MIB;
  const padding = unpacked > floor ? randomBytes(Math.ceil(unpacked / 256)) : new Uint8Array(0);
  return tesk({ [section]: data }, padding.length > 0 ? { 'padding.bin': new Uint8Array(padding) } : {});
}

async function archiveFiles(folder: string, files: BenchFile[], name: string, attack: Uint8Array): Promise<void> {
  const path = join(folder, `${name}.tesk`);
  await writeBytes(path, attack);
  const realPath = join(folder, `${name}-real.tesk`);
  await writeBytes(realPath, realArchiveOfSize(attack.length));
  files.push(
    { name, path, bytes: attack.length },
    { name: `${name} (real)`, path: realPath, bytes: statSync(realPath).size },
  );
}

async function plainFiles(
  folder: string,
  files: BenchFile[],
  name: string,
  head: string,
  fill: string,
  tail: string,
  total: number,
) {
  const path = join(folder, `${name}.json`);
  await writeRepeated(path, head, fill, total, tail);
  // A real chart file of the same size: a full chart, then spaces (JSON allows them at the end).
  const real = JSON.stringify(realChart(1000, 2000));
  const realPath = join(folder, `${name}-real.json`);
  await writeRepeated(realPath, real, ' ', Math.max(total, real.length + 1), '');
  files.push({ name, path, bytes: total }, { name: `${name} (real)`, path: realPath, bytes: statSync(realPath).size });
}

/** The attacks at `scale` (1 for the issue's sizes; smaller for a quick look). */
export async function writeBenchFiles(folder: string, scale: number): Promise<BenchFile[]> {
  const files: BenchFile[] = [];
  const chart = 'TESK_CHART_STATE@1';
  await archiveFiles(
    folder,
    files,
    'document.json of [] in a 64 KiB file',
    inflatingArchive(63 * MIB * Math.min(1, scale * 4), chart),
  );
  await archiveFiles(folder, files, 'document.json of 255 MiB of []', inflatingArchive(255 * MIB * scale, chart));
  await archiveFiles(
    folder,
    files,
    'a pattern category of 200 MiB',
    tesk(
      {
        [chart]: JSON.stringify(realChart(24, 32)),
        'TESK_PATTERN_LIBRARY@1': `{"version":1,"patterns":[{"id":"a","name":"A","category":"${'x'.repeat(200 * MIB * scale)}","block":[["knit"]]}]}`,
      },
      { 'padding.bin': new Uint8Array(randomBytes(Math.ceil((200 * MIB * scale) / 256))) },
    ),
  );
  // Within every bound, in a section this version does not know (and so never reads).
  const unknown = `[${'[],'.repeat(Math.round(11_000_000 * Math.min(1, scale * 4)) - 1)}[]]`;
  await archiveFiles(
    folder,
    files,
    'an unknown section of 11 million []',
    tesk({ [chart]: JSON.stringify(realChart(24, 32)), 'FUTURE@1': unknown }),
  );
  // Values that cost far more parsed than written: a chart section and one this version does
  // not read, each of 12 million empty arrays or objects; 24 sections under escaped names.
  const count = Math.round(12_000_000 * Math.min(1, scale * 4));
  const twelve = (value: string) => `[${`${value},`.repeat(count - 1)}${value}]`;
  for (const [name, value] of [
    ['2 x 12 million []', '[]'],
    ['2 x 12 million {}', '{}'],
  ] as const) {
    const document = rawSections([
      [chart, twelve(value)],
      ['FUTURE@1', twelve(value)],
    ]);
    await archiveFiles(folder, files, name, rawTesk([chart, 'FUTURE@1'], document));
  }
  const numbers = `[${'0,'.repeat(Math.round(1_000_000 * Math.min(1, scale * 4)) - 1)}0]`;
  const escaped = Array.from({ length: 24 }, (_, i): [string, string] => [`S\\u0045CTION${i}@1`, numbers]);
  await archiveFiles(folder, files, '24 escaped sections of 1 million numbers', rawTesk([], rawSections(escaped)));
  // A simulation that would never end: its settings are read into the panel's ranges.
  const simChart = JSON.stringify(realChart(24, 32));
  const settings = (params: Record<string, unknown>) =>
    JSON.stringify({ version: 1, params: { ...SIM_SETTINGS, ...params } });
  const endless = tesk({
    [chart]: simChart,
    'TESK_SIM_STATE@1': settings({ numIterations: 2 ** 31 - 1, totalSteps: 2 ** 31 - 1, timestep: 1e30 }),
  });
  const endlessPath = join(folder, 'endless.tesk');
  await writeBytes(endlessPath, endless);
  const usualPath = join(folder, 'endless-real.tesk');
  await writeBytes(usualPath, tesk({ [chart]: simChart, 'TESK_SIM_STATE@1': settings({}) }));
  files.push(
    { name: 'simulation settings of 2^31-1 iterations', path: endlessPath, bytes: endless.length },
    { name: 'simulation settings of 2^31-1 iterations (real)', path: usualPath, bytes: statSync(usualPath).size },
  );
  const total = (mib: number) => Math.round(mib * MIB * scale);
  await plainFiles(
    folder,
    files,
    'a plain chart of a 390 MiB array',
    '{"version":5,"rows":[',
    '[],',
    '[]]}',
    total(390),
  );
  await plainFiles(
    folder,
    files,
    'a plain chart with a 400 MiB title',
    '{"version":5,"meta":{"title":"',
    'x',
    '"}}',
    total(400),
  );
  await plainFiles(folder, files, 'a plain chart of 390 MiB of spaces', '{"version":5,', ' ', '}', total(390));
  await plainFiles(
    folder,
    files,
    'a plain chart of 23 texts of 16 MiB',
    '{"version":5,"meta":{"title":"x"},',
    `"t":"${'x'.repeat(16 * MIB - 8)}",`,
    '"u":0}',
    total(368),
  );
  return files;
}
