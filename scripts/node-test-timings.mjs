// A reporter for Node's test runner that writes one JSON line per finished test case (a test
// without subtests): {name, ok, skipped, ms}, the name led by its suites' names.
// scripts/run-node-tests.mjs reads it to count a file's cases and to list the slowest.
export default async function* timings(source) {
  const names = [];
  const hasSubtests = [];
  for await (const { type, data } of source) {
    if (type === 'test:start') {
      names.length = data.nesting;
      names.push(data.name);
      hasSubtests[data.nesting] = false;
      if (data.nesting > 0) hasSubtests[data.nesting - 1] = true;
    } else if (type === 'test:pass' || type === 'test:fail') {
      if (data.details?.type === 'suite' || hasSubtests[data.nesting]) continue;
      const name = [...names.slice(0, data.nesting), data.name].join(' > ');
      const skipped = Boolean(data.skip || data.todo);
      const ms = Math.round(data.details?.duration_ms ?? 0);
      yield `${JSON.stringify({ name, ok: type === 'test:pass', skipped, ms })}\n`;
    }
  }
}
