// Runs the third-party PDF tools (qpdf, poppler) on written files, for tests and benchmarks.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface ToolRun {
  readonly status: number | null;
  readonly stdout: string;
  readonly stderr: string;
}

export function runTool(command: string, args: readonly string[]): ToolRun {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

/** Writes the bytes to a temporary file, hands its path to the callback, then removes it. */
export function withPdfFile<T>(bytes: Uint8Array, use: (path: string) => T): T {
  const folder = mkdtempSync(join(tmpdir(), 'tesk-pdf-'));
  try {
    const path = join(folder, 'document.pdf');
    writeFileSync(path, bytes);
    return use(path);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** qpdf --check's verdict; throws with its whole output when the file is not sound. */
export function assertQpdfClean(path: string): void {
  const run = runTool('qpdf', ['--check', path]);
  if (run.status !== 0 || !/No syntax or stream encoding errors found/.test(run.stdout)) {
    throw new Error(`qpdf --check failed (${run.status}):\n${run.stdout}\n${run.stderr}`);
  }
}

export function pdfText(path: string): string {
  const run = runTool('pdftotext', ['-enc', 'UTF-8', path, '-']);
  if (run.status !== 0) throw new Error(`pdftotext failed: ${run.stderr}`);
  return run.stdout;
}

export interface PdfFontRow {
  readonly name: string;
  readonly type: string;
  readonly embedded: boolean;
  readonly subset: boolean;
  readonly unicode: boolean;
}

/** pdffonts' table, one row per font. */
export function pdfFonts(path: string): PdfFontRow[] {
  const run = runTool('pdffonts', [path]);
  if (run.status !== 0) throw new Error(`pdffonts failed: ${run.stderr}`);
  return run.stdout
    .split('\n')
    .slice(2)
    .filter((line) => line.trim().length > 0)
    .map((line) => {
      const words = line.trim().split(/\s+/);
      // name type [type words] encoding emb sub uni object generation
      const tail = words.slice(-5);
      return {
        name: words[0]!,
        type: words.slice(1, -6).join(' '),
        embedded: tail[0] === 'yes',
        subset: tail[1] === 'yes',
        unicode: tail[2] === 'yes',
      };
    });
}
