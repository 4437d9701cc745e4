import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ResearchSnapshots, RESEARCH_CAP, platformOf, telemetryEndpoint } from './research.ts';

test('no telemetry endpoint without an absolute web-service address', () => {
  assert.equal(telemetryEndpoint(undefined), null);
  assert.equal(telemetryEndpoint(''), null);
  assert.equal(telemetryEndpoint('/api'), null);
  assert.equal(telemetryEndpoint('https://service.example/api'), 'https://service.example/api/telemetry/batch');
  assert.deepEqual(['desktop-linux', 'desktop-macos', 'x-ios', undefined].map(platformOf), [
    'linux',
    'mac',
    'ios',
    'web',
  ]);
});

test('research snapshots skip an unchanged chart (meta aside) and one over the cap', () => {
  let form: unknown = { meta: { updatedAt: 1 }, rows: [[]] };
  const sent: unknown[] = [];
  const warnings: string[] = [];
  const research = new ResearchSnapshots(
    { serialize: () => form },
    (_type, data) => sent.push(data),
    (m) => warnings.push(m),
  );
  research.take();
  form = { meta: { updatedAt: 2 }, rows: [[]] };
  research.take();
  assert.equal(sent.length, 1);
  form = { meta: {}, rows: ['x'.repeat(RESEARCH_CAP)] };
  research.take();
  assert.equal(sent.length, 1);
  assert.match(warnings[0]!, /^research snapshot \d+B exceeds 262144B cap; skipping$/);
});
