// The main bundle of the module-loading desktop test: the application itself with a 6 x 6
// chart. Once started it reports "started" and waits until the test has replaced the served
// folder (the test then writes replaced.json into the new one; a server that looks only into the
// removed folder never shows it, and the page goes on after 20 s); then it enters the 3-D view
// and settles, as a knitter does from the panel's simulation tab, and reports what the view said.
// The 3-D view's code (the topology engine's chunk and the kernels' modules) is fetched only
// then, after the folder has changed.
import { deepQuery, press, report, until } from '../support/probe-page.ts';
import { swatchApplication } from '../support/swatch-application.ts';

const status = () => deepQuery('tesk-yarn-viewer')?.shadowRoot?.querySelector('.status')?.textContent?.trim() ?? '';

async function replaced(): Promise<boolean> {
  const answer = await fetch(`./replaced.json?${Date.now()}`, { cache: 'no-store' });
  return answer.ok && (answer.headers.get('content-type') ?? '').includes('json');
}

async function run(): Promise<void> {
  const { sim } = await swatchApplication(6);
  report('started', true);
  const seen = await until('the folder to be replaced', replaced, 20_000).then(
    () => true,
    () => false,
  );
  await press('[data-tab="simulation"]');
  await press('#sim-start');
  const meshed = () => /nodes, .* verts, .* tris/.test(status());
  await until('the mesh', meshed, 60_000).catch(() => undefined);
  report('view', { replacementSeen: seen, status: status(), meshed: meshed() });
  if (!meshed()) return;
  await press('#sim-settle');
  await until('the settle', () => sim.stage === 'relaxed', 120_000).catch(() => undefined);
  report('settle', { stage: sim.stage, status: status() });
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
