// The page of the settle comparison: window.__settleBench(url, frames) fetches a relax net
// from the served folder, settles it on the page's WebGL2 solver (the one the yarn viewer
// uses from 500 nodes) and answers the best and median ms of a frame, each frame read back
// as the viewer reads it, after an untimed frame when warmUp is set.
import { WebGlRelaxSolver } from '../../web/tesk/sim-orchestration/api.ts';
import { readRelaxNet } from './relax-net.ts';

export interface PageSettleFigures {
  nodes: number;
  renderer: string;
  bestMs: number;
  medianMs: number;
}

async function settleBench(url: string, frames: number, warmUp: boolean): Promise<PageSettleFigures> {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`The net ${url} could not be fetched: ${answer.status}.`);
  const { mesh, params } = readRelaxNet(new Uint8Array(await answer.arrayBuffer()));
  const gl = document.createElement('canvas').getContext('webgl2');
  if (!gl) throw new Error('This browser has no WebGL 2.');
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  const solver = new WebGlRelaxSolver(gl, mesh, params);
  try {
    if (warmUp) solver.step();
    const times: number[] = [];
    for (let i = 0; i < frames; i++) {
      const start = performance.now();
      solver.step();
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    return {
      nodes: mesh.nodeCount,
      renderer,
      bestMs: times[0]!,
      medianMs: times[Math.floor(times.length / 2)]!,
    };
  } finally {
    solver.destroy();
  }
}

Object.assign(window, { __settleBench: settleBench });
document.documentElement.dataset.settleBenchReady = 'true';
