// Bytes reported per source and per source and label.
export class SourceLedger {
  readonly sources = new Map<string, number>();
  readonly allocations = new Map<string, Map<string, number>>();

  bulk(source: string, bytes: number): number {
    const before = this.sources.get(source) ?? 0;
    this.sources.set(source, bytes);
    return bytes - before;
  }

  allocate(source: string, bytes: number, label: string | undefined): void {
    this.sources.set(source, (this.sources.get(source) ?? 0) + bytes);
    if (label === undefined) return;
    const labels = this.allocations.get(source) ?? new Map<string, number>();
    labels.set(label, (labels.get(label) ?? 0) + bytes);
    this.allocations.set(source, labels);
  }

  free(source: string, bytes: number, label: string | undefined): void {
    this.sources.set(source, Math.max(0, (this.sources.get(source) ?? 0) - bytes));
    if (label === undefined) return;
    const labels = this.allocations.get(source);
    if (!labels) return;
    const left = (labels.get(label) ?? 0) - bytes;
    if (left <= 0) labels.delete(label);
    else labels.set(label, left);
  }

  total(): number {
    let sum = 0;
    for (const bytes of this.sources.values()) sum += bytes;
    return sum;
  }

  sourcesCopy(): Record<string, number> {
    return Object.fromEntries(this.sources);
  }

  allocationsCopy(): Record<string, Record<string, number>> {
    return Object.fromEntries([...this.allocations].map(([source, labels]) => [source, Object.fromEntries(labels)]));
  }

  largest(count: number): Array<[string, number]> {
    return [...this.sources].sort((a, b) => b[1] - a[1]).slice(0, count);
  }

  clear(): void {
    this.sources.clear();
    this.allocations.clear();
  }
}
