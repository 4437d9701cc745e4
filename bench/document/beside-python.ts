// The native figures a page's save and open are set beside: Python's zipfile writing the
// manifest.json and document.json of the page's own archive at the autosave's deflate level (to
// a file, or in memory) and reading them back, parsed (medians); and the table of a run's
// charts with the page/Python ratios.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

// Written to `target` when one is given, else in memory.
const PYTHON_ZIP = `
import io, json, os, sys, time, zipfile
src = zipfile.ZipFile(sys.argv[1])
entries = [(name, src.read(name)) for name in ("manifest.json", "document.json")]
runs = int(sys.argv[2])
target = sys.argv[3] if len(sys.argv) > 3 else None
def median(values):
    return sorted(values)[len(values) // 2]
saves, opens = [], []
for _ in range(runs):
    start = time.perf_counter()
    out = target or io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=3) as archive:
        for name, data in entries:
            archive.writestr(name, data)
    saves.append(time.perf_counter() - start)
    start = time.perf_counter()
    with zipfile.ZipFile(target or io.BytesIO(out.getvalue())) as archive:
        for name, _ in entries:
            json.loads(archive.read(name))
    opens.append(time.perf_counter() - start)
size = os.path.getsize(target) if target else len(out.getvalue())
print(json.dumps({"save": median(saves) * 1000, "open": median(opens) * 1000, "bytes": size}))
`;

export interface PythonZip {
  /** Median ms of the write. */
  save: number;
  /** Median ms of the read back and the parse. */
  open: number;
  /** The size of Python's archive. */
  bytes: number;
}

/** Python's figures for the entries of the archive at `path`, written to `target` or, without
 *  one, in memory. */
export function pythonZip(path: string, runs: number, target?: string): PythonZip {
  const args = ['-c', PYTHON_ZIP, path, String(runs), ...(target === undefined ? [] : [target])];
  return JSON.parse(execFileSync('python3', args, { encoding: 'utf8' }));
}

/** Python's figures for the entries of `archive` written to a file, as the autosave's store
 *  writes one; the files go in `folder` under `name`. */
export function pythonZipFile(archive: Uint8Array, runs: number, folder: string, name: string): PythonZip {
  const source = join(folder, `${name}.tesk`);
  writeFileSync(source, archive);
  return pythonZip(source, runs, join(folder, `${name}-python.tesk`));
}

export interface ChartBesidePython {
  label: string;
  jsonBytes: number;
  /** Median ms; NaN when no run was timed. */
  autosave: number;
  open: number;
  python: PythonZip;
}

export function printBesidePython(charts: readonly ChartBesidePython[]): void {
  const ms = (value: number) => `${value.toFixed(1)} ms`.padStart(10);
  const ratio = (page: number, native: number) => `${(page / native).toFixed(2)}x`.padStart(7);
  console.log('chart        document.json    autosave  python write  ratio        open   python read  ratio');
  for (const chart of charts) {
    console.log(
      `${chart.label.padEnd(13)}${`${(chart.jsonBytes / 1048576).toFixed(1)} MiB`.padStart(13)}` +
        `${ms(chart.autosave).padStart(12)}${ms(chart.python.save).padStart(14)}${ratio(chart.autosave, chart.python.save)}` +
        `${ms(chart.open).padStart(12)}${ms(chart.python.open).padStart(14)}${ratio(chart.open, chart.python.open)}`,
    );
  }
}
