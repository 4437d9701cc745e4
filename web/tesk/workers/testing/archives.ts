// Archives for tests, written by Python's zipfile (a reader and writer independent of ours),
// and checks of archives with Python's zipfile and Debian's unzip.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface PythonEntry {
  name: string;
  text?: string;
  zeros?: number;
  stored?: boolean;
}

const WRITER = `
import json, sys, zipfile
spec = json.load(sys.stdin)
with zipfile.ZipFile(spec["path"], "w") as archive:
    for entry in spec["entries"]:
        data = entry["text"].encode("utf-8") if "text" in entry else bytes(entry.get("zeros", 0))
        method = zipfile.ZIP_STORED if entry.get("stored") else zipfile.ZIP_DEFLATED
        archive.writestr(zipfile.ZipInfo(entry["name"], (2026, 1, 2, 3, 4, 6)), data, compress_type=method, compresslevel=9)
if spec.get("lieAboutSizes"):
    raw = bytearray(open(spec["path"], "rb").read())
    at = raw.rfind(b"PK\\x01\\x02")
    while at >= 0:
        length = int.from_bytes(raw[at + 28:at + 30], "little")
        if raw[at + 46:at + 46 + length].decode() in spec["lieAboutSizes"]:
            raw[at + 24:at + 28] = (100).to_bytes(4, "little")
        at = raw.rfind(b"PK\\x01\\x02", 0, at)
    open(spec["path"], "wb").write(raw)
`;

// lieAboutSizes: entries whose central-directory record claims 100 unpacked bytes.
export function pythonZip(entries: PythonEntry[], options: { lieAboutSizes?: string[] } = {}): Uint8Array {
  const folder = mkdtempSync(join(tmpdir(), 'tesk-zip-'));
  try {
    const path = join(folder, 'archive.zip');
    execFileSync('python3', ['-c', WRITER], { input: JSON.stringify({ path, entries, ...options }) });
    return new Uint8Array(readFileSync(path));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const READER = `
import json, sys, zipfile
raw = open(sys.argv[1], "rb").read()
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    print(json.dumps({"bad": bad, "entries": [
        {"name": i.filename, "method": i.compress_type, "flags": int.from_bytes(raw[i.header_offset + 6:i.header_offset + 8], "little"), "version": i.extract_version,
         "text": archive.read(i.filename).decode("utf-8", "replace")}
        for i in archive.infolist()]}))
`;

export interface CheckedArchive {
  unzipTest: string;
  bad: string | null;
  // flags: those of the local header.
  entries: Array<{ name: string; method: number; flags: number; version: number; text: string }>;
}

// Runs `unzip -t` (throws when it fails) and reads every entry with Python's zipfile.
export function checkArchive(bytes: Uint8Array): CheckedArchive {
  const folder = mkdtempSync(join(tmpdir(), 'tesk-zip-'));
  try {
    const path = join(folder, 'document.tesk');
    writeFileSync(path, bytes);
    const unzipTest = execFileSync('unzip', ['-t', path], { encoding: 'utf8' });
    const read = JSON.parse(execFileSync('python3', ['-c', READER, path], { encoding: 'utf8', maxBuffer: 1 << 30 }));
    return { unzipTest, ...read };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
