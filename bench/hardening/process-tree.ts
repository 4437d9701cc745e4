// The resident memory of a process and every process below it (the shell and its web engine's
// processes), read from /proc, for the hardening benches.
import { readdirSync, readFileSync } from 'node:fs';

/** Resident bytes of `rootPid` and its descendants, in all and by group (the program's name
 *  unless `groupOf` sorts names into other groups). */
export function treeResidentBytes(
  rootPid: number,
  groupOf: (name: string) => string = (name) => name,
): { total: number; byName: Map<string, number> } {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // It ended while being read.
    }
  }
  let total = 0;
  const byName = new Map<string, number>();
  const queue = [rootPid];
  while (queue.length > 0) {
    const pid = queue.pop()!;
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const rss = /VmRSS:\s+(\d+) kB/.exec(status);
      const name = groupOf(/Name:\s+(\S+)/.exec(status)?.[1] ?? '?');
      if (rss) {
        total += Number(rss[1]) * 1024;
        byName.set(name, (byName.get(name) ?? 0) + Number(rss[1]) * 1024);
      }
    } catch {
      continue;
    }
    queue.push(...(children.get(pid) ?? []));
  }
  return { total, byName };
}
