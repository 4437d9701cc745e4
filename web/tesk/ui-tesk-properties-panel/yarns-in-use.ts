// The yarns a chart uses, in order of first use row by row, read again only after the chart
// changed. The chart keeps each row's yarns until the row changes, so after a stroke or a
// fill the list is taken from its rows' kept yarns instead of every cell.
import type { Yarn } from '../chart-model/api.ts';

export interface YarnUseSource {
  readonly revision: number;
  yarnsInUse(): Yarn[];
}

export class YarnsInUse {
  private kept: { revision: number; yarns: Yarn[] } | null = null;

  /** The yarns of the palette used by a cell, in order of first use. */
  read(chart: YarnUseSource): Yarn[] {
    if (this.kept?.revision !== chart.revision) this.kept = { revision: chart.revision, yarns: chart.yarnsInUse() };
    return this.kept.yarns;
  }
}
