import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { Edge, PortLocation, TemplateSegment } from './tangle-types.ts';
import { TemplatePorts } from './template-ports.ts';
import { DefaultTemplateStore } from './template-store.ts';
import { TEMPLATE_KEYS } from './template-table.ts';

const EDGES: readonly Edge[] = ['left', 'right', 'bottom', 'top'];

/** The end at a port by walking the segments from the last: the index must answer the same. */
function scanAt(segments: readonly TemplateSegment[], edge: Edge, edgeIndex: number, param: number): number {
  const at = Math.round(param * 1e4);
  const here = (loc: PortLocation) =>
    loc.edge === edge && loc.edgeIndex === edgeIndex && Math.round(loc.param * 1e4) === at;
  for (let s = segments.length - 1; s >= 0; s--) {
    if (here(segments[s]!.end)) return 2 * s + 1;
    if (here(segments[s]!.start)) return 2 * s;
  }
  return -1;
}

function scanNear(segments: readonly TemplateSegment[], edge: Edge, param: number): number {
  for (let s = 0; s < segments.length; s++) {
    const seg = segments[s]!;
    if (seg.start.edge === edge && Math.abs(seg.start.param - param) < 1e-6) return 2 * s;
    if (seg.end.edge === edge && Math.abs(seg.end.param - param) < 1e-6) return 2 * s + 1;
  }
  return -1;
}

test('the port index answers as a walk over the segments does, for every template', () => {
  const store = new DefaultTemplateStore();
  for (const key of TEMPLATE_KEYS) {
    const segments = store.template(key).segments;
    const ports = new TemplatePorts(segments);
    // Every port a segment uses, the same positions on the other edges and sub-edges, and
    // positions just beside them (inside and outside the four-decimal match).
    const asked = new Set<string>();
    for (const seg of segments) {
      for (const loc of [seg.start, seg.end]) {
        for (const edge of EDGES) {
          for (const edgeIndex of [loc.edgeIndex, loc.edgeIndex + 1, 0.5]) {
            for (const param of [loc.param, loc.param + 4e-5, loc.param + 6e-5, loc.param + 5e-7, 0.3]) {
              asked.add(JSON.stringify([edge, edgeIndex, param]));
            }
          }
        }
      }
    }
    for (const question of asked) {
      const [edge, edgeIndex, param] = JSON.parse(question) as [Edge, number, number];
      assert.equal(ports.at(edge, edgeIndex, param), scanAt(segments, edge, edgeIndex, param), `${key} at ${question}`);
      assert.equal(ports.near(edge, param), scanNear(segments, edge, param), `${key} near ${question}`);
    }
    const loops = segments.filter((s) => s.start.edge === 'top' && s.end.edge === 'top').length;
    assert.equal(ports.topLoops, loops, key);
  }
});

test('of two ends at one port the later segment wins, and a segment its end over its start', () => {
  const at = (edge: Edge, param: number): PortLocation => ({ edge, edgeIndex: 0, param });
  const segments: TemplateSegment[] = [
    { start: at('left', 0.3), end: at('top', 0.5), controlPoints: [] },
    { start: at('top', 0.5), end: at('left', 0.3), controlPoints: [] },
  ];
  const ports = new TemplatePorts(segments);
  assert.equal(ports.at('left', 0, 0.3), 3);
  assert.equal(ports.at('top', 0, 0.5), 2);
  assert.equal(ports.near('left', 0.3), 0);
  assert.equal(ports.at('right', 0, 0.3), -1);
});
