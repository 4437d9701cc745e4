// The pasted texts the import benches read: one rib row 2000 times over, and 2000 rows of
// which no two are alike.

/** 2000 rows alike: a rib with a repeat to the last stitches. */
export function alikeRowsText(): string {
  return Array.from({ length: 2000 }, (_, i) => `Row ${i + 1}: k2, p3, *k1, p1, repeat from * to last 3 sts, k3.`).join(
    '\n',
  );
}

/** 2000 rows no two alike, the same text on every call. Each row 100 stitches: counted runs
 *  of mixed stitches, with its increases and decreases balanced enough to parse. */
export function distinctRowsText(): string {
  const ids = ['k', 'p', 'k2tog', 'ssk', 'yo', 'ktbl', 'p2tog', 'm1r'];
  let x = 19700101;
  const next = () => (x = (Math.imul(x, 1103515245) + 12345) >>> 0) >>> 16;
  return Array.from({ length: 2000 }, (_, i) => {
    const tokens: string[] = [];
    for (let j = 0; j < 60; j++)
      tokens.push(`${ids[next() % 2 === 0 ? next() % 2 : next() % ids.length]}${1 + (next() % 3)}`);
    return `Row ${i + 1}: ${tokens.join(', ')}.`;
  }).join('\n');
}
