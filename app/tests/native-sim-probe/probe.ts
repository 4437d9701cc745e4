// The probe page of the native simulation's desktop test and benchmark, bundled with the page's
// own client. It settles a generated net through the shell's command binding and drives a
// yarn simulation through NativeYarnSimBackend, printing what it saw as "PROBE {json}" lines
// (the webview writes the console to the application's output), then "PROBE-DONE". In the
// "reloads" mode the page reloads itself while its simulations step, and the page after the
// last reload simulates.
import { loadNativeSim, nativeInvoke } from '../../../web/tesk/native-shell/api.ts';
import type { RenderVertDataConfig, YarnSimInit } from '../../../web/tesk/sim-backend/api.ts';

type NativeSim = NonNullable<Awaited<ReturnType<typeof loadNativeSim>>>;

interface ProbeConfig {
  mode: 'round' | 'bench' | 'reloads';
  yarns?: number;
  points?: number;
  chunk?: number;
  rounds?: number;
  reloads?: number;
}

const report = (name: string, value: unknown) => console.log('PROBE ' + JSON.stringify({ name, value }));

// The value (null for none), or the rejection: an error's message with the fields it carries.
function outcome<T>(promise: Promise<T>): Promise<{ value: T | null } | { error: unknown }> {
  return promise.then(
    (value) => ({ value: value ?? null }),
    (error: unknown) => ({ error: error instanceof Error ? { ...error, message: error.message } : error }),
  );
}

// A square cloth of side x side nodes, springs of rest 1 along rows and columns, laid out
// 1.5 apart so that it contracts; no quads, struts or stacks. The net's binary form:
// magic, version, counts, the fifteen constants, sweeps and frame cap, then the lists.
function stretchedCloth(side: number, maxFrames: number): { bytes: Uint8Array; nodes: number; springs: number[] } {
  const nodes = side * side;
  const springs: number[] = [];
  for (let r = 0; r < side; r++) {
    for (let c = 0; c < side; c++) {
      if (c + 1 < side) springs.push(r * side + c, r * side + c + 1);
      if (r + 1 < side) springs.push(r * side + c, (r + 1) * side + c);
    }
  }
  const springCount = springs.length / 2;
  const words: number[] = [];
  const floats = new Set<number>();
  const u32 = (value: number) => words.push(value);
  const f32 = (value: number) => {
    floats.add(words.length);
    words.push(value);
  };
  // k_stretch .. k_stack, k_limit, stretch limit and compress floor off, thicknesses and
  // sizes, frame step, lift speed, tolerance.
  const constants = [1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1e-6];
  [1, nodes, springCount, 0, 0, 0, 0, 0, 0].forEach(u32);
  constants.forEach(f32);
  [1, maxFrames].forEach(u32);
  for (let r = 0; r < side; r++) for (let c = 0; c < side; c++) [1.5 * c, 1.5 * r, 0].forEach(f32);
  for (let i = 0; i < nodes; i++) f32(1);
  for (let i = 0; i < nodes; i++) f32(0.1);
  springs.forEach(u32);
  for (let i = 0; i < springCount; i++) f32(1);
  const bytes = new Uint8Array(5 + 4 * words.length);
  bytes.set([...'VQNET'].map((letter) => letter.charCodeAt(0)));
  const view = new DataView(bytes.buffer);
  words.forEach((word, i) =>
    floats.has(i) ? view.setFloat32(5 + 4 * i, word, true) : view.setUint32(5 + 4 * i, word, true),
  );
  return { bytes, nodes, springs };
}

// The mean length of the springs over positions of `stride` floats a node.
function meanSpringLength(positions: Float32Array, stride: number, springs: number[]): number {
  let total = 0;
  for (let s = 0; s < springs.length; s += 2) {
    const a = springs[s]! * stride;
    const b = springs[s + 1]! * stride;
    total += Math.hypot(
      positions[a]! - positions[b]!,
      positions[a + 1]! - positions[b + 1]!,
      positions[a + 2]! - positions[b + 2]!,
    );
  }
  return total / (springs.length / 2);
}

async function settleRound(): Promise<void> {
  const invoke = await nativeInvoke();
  const relax = (command: string, args?: Record<string, unknown> | Uint8Array, headers?: Record<string, string>) =>
    invoke('plugin:yarn-sim|' + command, args, headers ? { headers } : undefined);
  const net = stretchedCloth(6, 2000);
  report('settle json body', await outcome(relax('relax_create', { net: Array.from(net.bytes) })));
  const created = await relax('relax_create', net.bytes, { tier: 'default' });
  report('settle create', created);
  const id = (created as { id: number }).id;
  const words = (answer: unknown) => Array.from(new Uint32Array(answer as ArrayBuffer));
  let result = words(await relax('relax_step', { id, frames: 0 }));
  report('settle fresh', result);
  let calls = 0;
  let runningTotal = true;
  while (result[1] === 0 && calls < 400) {
    const next = words(await relax('relax_step', { id, frames: 25 }));
    runningTotal &&= next[0]! > result[0]!;
    result = next;
    calls++;
  }
  report('settle done', { frames: result[0], done: result[1], converged: result[2], calls, runningTotal });
  report('settle again', words(await relax('relax_step', { id, frames: 25 })).slice(0, 3));
  const positions = new Float32Array((await relax('relax_positions', { id })) as ArrayBuffer);
  report('settle positions', {
    floats: positions.length,
    nodes: net.nodes,
    thickness: positions[3],
    meanSpring: +meanSpringLength(positions, 4, net.springs).toFixed(2),
  });
  report('settle destroy', await outcome(relax('relax_destroy', { id })));
  report('settle destroy again', await outcome(relax('relax_destroy', { id })));
}

// `yarns` warp yarns along x and as many weft yarns along y, `points` points each, crossing
// over and under.
function wovenLattice(yarns: number, points: number): YarnSimInit {
  const spacing = 0.1;
  const gap = 0.5;
  const positions: number[] = [];
  for (let k = 0; k < yarns; k++) {
    const warp: number[] = [];
    const weft: number[] = [];
    const sign = k % 2 === 0 ? 1 : -1;
    for (let j = 0; j < points; j++) {
      const along = spacing * j;
      const across = gap * k;
      const phase = (Math.PI * along) / gap;
      warp.push(along, across, sign * 0.09 * Math.sin(phase));
      weft.push(across + gap / 2, along, -sign * 0.09 * Math.cos(phase));
    }
    positions.push(...warp, ...weft);
  }
  const curves = 2 * yarns;
  const each = (value: number) => new Float32Array(curves).fill(value);
  return {
    positions: Float32Array.from(positions),
    curveLengths: new Uint32Array(curves).fill(points),
    pinnedIndices: Uint32Array.of(0),
    radiiPerCurve: each(0.08),
    kssPerCurve: each(50),
    kbtPerCurve: each(0.01),
    frictionPerCurve: each(0.2),
    tensionPerCurve: each(0.02),
    linearDensityPerCurve: each(0.05),
    kFriction: 1,
    massInflation: 1,
    restCurvature: 'straight',
  };
}

function renderConfig(vertices: number, twists = vertices): RenderVertDataConfig {
  const normals = new Float32Array(3 * vertices);
  for (let v = 0; v < vertices; v++) normals[3 * v + 2] = 1;
  return { chartScale: 2, baseFrameNormals: normals, twistAngles: new Float32Array(twists).fill(0.25) };
}

async function simulationRound(native: NativeSim): Promise<void> {
  const probed = await native.probeNativeSim();
  report('sim probe', probed);
  if (!('tier' in probed)) return;
  const sim = new native.NativeYarnSimBackend(probed.tier);
  await sim.init(null, wovenLattice(2, 12));
  const { id, nVerts, nSegs, tier } = sim.info;
  report('sim info', { id, nVerts, nSegs, tier, restLengths: sim.getRestLengths().length });
  sim.setTotalSteps(40);
  sim.setDrag(0.3);
  sim.setCollisionsEnabled(false);
  const first = await sim.stepAsync(5);
  const plain = sim.lastFrame!;
  report('sim first step', {
    steps: first.steps_completed,
    total: first.total_steps,
    seq: plain.seq,
    positions: plain.positions?.length,
    orientations: plain.orientations?.length,
    render: sim.hasRenderVertData(),
  });
  sim.configureRenderVertData(renderConfig(nVerts));
  const second = await sim.stepAsync(5);
  const rendered = sim.lastFrame!;
  report('sim render step', {
    steps: second.steps_completed,
    seq: rendered.seq,
    vertData: sim.hasRenderVertData() ? sim.getRenderVertData().length : 0,
    twist: rendered.vertData![9],
    positions: rendered.positions,
    timed: Number.isFinite(rendered.chunkMs) && rendered.chunkMs > 0,
  });
  const positions = await sim.readbackPositionsAsync();
  report('sim readbacks', {
    positions: positions.length,
    orientations: (await sim.readbackOrientationsAsync()).length,
    // Vertex 1's x as drawn over its x as simulated: the chart scale.
    scale: +(rendered.vertData![10]! / positions[4]!).toFixed(3),
  });
  report('sim destroy', await outcome(sim.destroy()));
  report('sim after destroy', await outcome(sim.stepAsync(1)));

  // A refused op: the plug-in's error comes back as the first failure and sticks; the
  // simulation still ends.
  const refused = new native.NativeYarnSimBackend(probed.tier);
  await refused.init(null, wovenLattice(1, 8));
  refused.configureRenderVertData(renderConfig(refused.info.nVerts, 1));
  report('sim refused step', await outcome(refused.stepAsync(1)));
  report('sim refused setter', await outcome(Promise.resolve().then(() => refused.setDrag(0.1))));
  report('sim refused destroy', await outcome(refused.destroy()));
}

// Steps a simulation with render data chunk by chunk, as the page does once a drawn frame,
// and compares each round trip of `step` with the chunk's own time.
async function benchRound(native: NativeSim, config: ProbeConfig): Promise<void> {
  const chunk = config.chunk ?? 4;
  const rounds = config.rounds ?? 40;
  const sim = new native.NativeYarnSimBackend('default');
  await sim.init(null, wovenLattice(config.yarns ?? 50, config.points ?? 200));
  const vertices = sim.info.nVerts;
  sim.setTotalSteps(1e6);
  sim.configureRenderVertData(renderConfig(vertices));
  for (let i = 0; i < 3; i++) await sim.stepAsync(chunk);
  const trips: number[] = [];
  const chunks: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const asked = performance.now();
    await sim.stepAsync(chunk);
    trips.push(performance.now() - asked);
    chunks.push(sim.lastFrame!.chunkMs);
  }
  const mean = (list: number[]) => list.reduce((a, b) => a + b, 0) / list.length;
  const median = (list: number[]) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]!;
  report('bench', {
    vertices,
    chunk,
    rounds,
    frameBytes: 80 + 40 * vertices,
    tripMs: mean(trips),
    chunkMs: mean(chunks),
    tripMedianMs: median(trips),
    chunkMedianMs: median(chunks),
  });
  await sim.destroy();
}

// Every error and unhandled rejection of this page, from its start.
const seen: string[] = [];
addEventListener('error', (event) => seen.push('error: ' + event.message));
addEventListener('unhandledrejection', (event) => seen.push('rejection: ' + String(event.reason)));

// One visit of the page that reloads itself: visits 1 to `reloads` each make two simulations
// and reload while a long step of one runs, the step asked after the other's short step came
// back, so the long one has reached the plug-in. The visit after makes one more, runs it and
// ends it, and reports it with what each earlier visit's creation came to (kept in the
// address's fragment, which a reload keeps; a page's last console lines may be lost to the
// reload) and every error and rejection the page saw. True on the last visit.
async function reloadVisit(native: NativeSim, config: ProbeConfig): Promise<boolean> {
  const earlier = (location.hash ? JSON.parse(decodeURIComponent(location.hash.slice(1))) : []) as unknown[];
  const probed = await native.probeNativeSim();
  if (!('tier' in probed)) {
    report('reloads', { probed });
    return true;
  }
  if (earlier.length < (config.reloads ?? 5)) {
    const busy = new native.NativeYarnSimBackend(probed.tier);
    const quick = new native.NativeYarnSimBackend(probed.tier);
    const created = await outcome(
      Promise.all([busy.init(null, wovenLattice(30, 200)), quick.init(null, wovenLattice(2, 12))]),
    );
    if (!('error' in created)) {
      busy.setTotalSteps(1e6);
      void busy.stepAsync(100).catch(() => undefined);
      quick.setTotalSteps(100);
      await quick.stepAsync(1);
    }
    history.replaceState(null, '', '#' + encodeURIComponent(JSON.stringify([...earlier, created])));
    location.reload();
    return false;
  }
  const sim = new native.NativeYarnSimBackend(probed.tier);
  const created = await outcome(sim.init(null, wovenLattice(2, 12)));
  let stepped: unknown = created;
  let destroyed: unknown = created;
  if (!('error' in created)) {
    sim.setTotalSteps(40);
    stepped = await outcome(sim.stepAsync(5).then((step) => step.steps_completed));
    destroyed = await outcome(sim.destroy());
  }
  // Time for a late answer to an earlier page's step to show itself here, were it to.
  await new Promise((resolve) => setTimeout(resolve, 500));
  report('reloads', { earlier, created, stepped, destroyed, seen });
  return true;
}

(async () => {
  const config = (await (await fetch('/probe-config.json')).json()) as ProbeConfig;
  const native = await loadNativeSim();
  report('loaded', native !== null);
  if (!native) return;
  if (config.mode === 'bench') {
    await benchRound(native, config);
  } else if (config.mode === 'reloads') {
    if (!(await reloadVisit(native, config))) return;
  } else {
    await settleRound();
    await simulationRound(native);
  }
  console.log('PROBE-DONE');
})().catch((error: unknown) => console.log('PROBE-CRASH ' + String(error) + ' ' + (error as Error)?.stack));
