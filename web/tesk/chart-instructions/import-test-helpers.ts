// Parsed rows written compactly for the importer's tests:
// "3 WS: knit2 purl1 | *knit1 purl1* | knit2 =7 fill"
import type { ParsedRow, StitchRun } from './parsed-row.ts';

function runs(list: readonly StitchRun[]): string {
  return list.map((r) => `${r.stitchId}${r.count}${r.toEnd === true ? '>' : ''}`).join(' ');
}

export function describeRow(row: ParsedRow): string {
  let text = `${row.rowNumber}${row.side === null ? '' : ` ${row.side}`}: ${runs(row.beforeRepeat)}`;
  if (row.repeatSection.length > 0 || row.afterRepeat.length > 0) {
    text += ` | *${runs(row.repeatSection)}* | ${runs(row.afterRepeat)}`;
  }
  if (row.expectedStitchCount !== null) text += ` =${row.expectedStitchCount}`;
  if (row.fillRow) text += ' fill';
  return text;
}
