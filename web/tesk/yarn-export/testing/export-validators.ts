// Third-party checks of written 3-D files, for tests and benchmarks: the glTF validator on
// GLB bytes, assimp importing OBJ and GLB, and a small Python reader of the OBJ lines.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

interface ValidatorMessage {
  code: string;
  message: string;
  severity: number;
  pointer?: string;
}

const require = createRequire(import.meta.url);
const validator = require('gltf-validator') as {
  validateBytes(
    bytes: Uint8Array,
    options?: Record<string, unknown>,
  ): Promise<{ issues: { numErrors: number; numWarnings: number; messages: ValidatorMessage[] } }>;
};

/** The validator's errors and warnings on a GLB (severity 0 and 1), one line each. */
export async function glbProblems(bytes: Uint8Array): Promise<string[]> {
  const report = await validator.validateBytes(bytes, { maxIssues: 50, writeTimestamp: false });
  const problems = report.issues.messages
    .filter((m) => m.severity <= 1)
    .map((m) => `${m.code} ${m.pointer ?? ''}: ${m.message}`);
  if (problems.length === 0 && report.issues.numErrors + report.issues.numWarnings > 0) {
    problems.push(`${report.issues.numErrors} errors and ${report.issues.numWarnings} warnings`);
  }
  return problems;
}

function withFile<T>(name: string, bytes: Uint8Array | string, use: (path: string) => T): T {
  const folder = mkdtempSync(join(tmpdir(), 'tesk-yarn-export-'));
  try {
    const path = join(folder, name);
    writeFileSync(path, bytes);
    return use(path);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** `assimp info` on the file: its output, or the failure with what assimp said. */
export function assimpInfo(name: string, bytes: Uint8Array | string): string {
  return withFile(name, bytes, (path) => {
    const run = spawnSync('assimp', ['info', path], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
    if (run.error) throw run.error;
    if (run.status !== 0) throw new Error(`assimp info failed (${run.status}): ${run.stdout}\n${run.stderr}`);
    return run.stdout;
  });
}

/** A count assimp prints in its summary ("Meshes:  2"), or NaN. */
export function assimpCount(info: string, label: string): number {
  const match = new RegExp(`^${label}:\\s+(\\d+)`, 'm').exec(info);
  return match ? Number(match[1]) : Number.NaN;
}

export interface ReadObjObject {
  name: string;
  vertices: number[][];
  lines: number[][];
}

const READER = fileURLToPath(new URL('./read_obj.py', import.meta.url));

export function readObjWithPython(text: string): ReadObjObject[] {
  return withFile('yarn.obj', text, (path) => {
    const run = spawnSync('python3', [READER, path], { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
    if (run.error) throw run.error;
    if (run.status !== 0) throw new Error(`read_obj.py failed: ${run.stderr}`);
    return JSON.parse(run.stdout) as ReadObjObject[];
  });
}
