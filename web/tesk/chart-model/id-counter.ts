// Ids "id_<n>" for yarns and repeat groups. The page makes one counter and shares it, so ids
// never repeat within a page; reading a chart moves it past every id the chart holds.

const ID_PATTERN = /^id_(\d+)$/;

export class IdCounter {
  private nextValue = 1;

  next(): string {
    return `id_${this.nextValue++}`;
  }

  /** Moves the counter past every "id_<n>" among the ids (n a safe integer). */
  movePast(ids: Iterable<string>): void {
    for (const id of ids) {
      const match = typeof id === 'string' ? ID_PATTERN.exec(id) : null;
      if (match === null) continue;
      const n = Number(match[1]);
      if (Number.isSafeInteger(n) && n >= this.nextValue) this.nextValue = n + 1;
    }
  }
}
