import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  centredPan,
  clampPan,
  contentSize,
  homeZoom,
  minZoom,
  screenToWorld,
  viewRoom,
  visibleCells,
  worldToCell,
  zoomAbout,
} from './view-math.ts';

const LIMITS = { maxCols: 1000, maxRows: 2000 };

test('home zoom fits the content into the room with 32 px around it and never passes 1', () => {
  const room = viewRoom({ width: 1280, height: 800 }, 80, 0)!;
  assert.deepEqual(room, { left: 80, width: 1200, height: 800 });
  // A new 24 x 32 chart: content 640 x 832.
  const content = contentSize(24, 32);
  assert.deepEqual(content, { width: 640, height: 832 });
  assert.equal(homeZoom(room, content), Math.min(1, (1200 - 64) / 640, (800 - 64) / 832));
  assert.equal(homeZoom(room, contentSize(3, 2)), 1);
  assert.equal(homeZoom(room, contentSize(1000, 2000)), 736 / (2000 * 24 + 64));
  assert.equal(homeZoom(null, content), null);
  assert.equal(homeZoom(viewRoom({ width: 140, height: 800 }, 80, 0), content), null, 'room less padding is empty');
  assert.equal(viewRoom({ width: 80, height: 800 }, 80, 0), null);
  assert.equal(homeZoom(room, contentSize(0, 0)), null);
  assert.deepEqual([minZoom(0.5), minZoom(0.015), minZoom(null)], [0.1, 0.015, 0.1]);
  const zoom = homeZoom(room, content)!;
  assert.deepEqual(centredPan(room, content, zoom), {
    panX: Math.round(80 + (1200 - 640 * zoom) / 2),
    panY: Math.round((800 - 832 * zoom) / 2),
  });
});

test('clampPan keeps 64 px of the scaled content on screen; an empty box or content leaves the pan', () => {
  const box = { width: 1280, height: 800 };
  const content = { width: 640, height: 832 };
  const cases: [number, number, number, number, number][] = [
    // panX, panY, zoom -> panX, panY
    [100, 50, 1, 100, 50],
    [5000, 5000, 1, 1216, 736],
    [-5000, -5000, 1, -576, -768],
    [-5000, -5000, 2, -1216, -1600],
  ];
  for (const [panX, panY, zoom, x, y] of cases)
    assert.deepEqual(clampPan({ panX, panY, zoom }, box, content), { panX: x, panY: y });
  assert.deepEqual(clampPan({ panX: 9e9, panY: 1, zoom: 1 }, { width: 0, height: 800 }, content), {
    panX: 9e9,
    panY: 1,
  });
  assert.deepEqual(clampPan({ panX: 9e9, panY: 1, zoom: 1 }, box, { width: 0, height: 0 }), { panX: 9e9, panY: 1 });
});

test('zooming about an anchor keeps the world point under it, within the zoom limits', () => {
  const view = { panX: 120, panY: -40, zoom: 0.8 };
  for (const [factor, min, expected] of [
    [1.25, 0.1, 1],
    [100, 0.1, 10],
    [0.001, 0.1, 0.1],
    [0.001, 0.015, 0.015],
  ] as const) {
    const next = zoomAbout(view, factor, 600, 300, min);
    assert.ok(Math.abs(next.zoom - expected) < 1e-12, `${factor}`);
    const before = screenToWorld(view, 600, 300);
    const after = screenToWorld(next, 600, 300);
    assert.ok(Math.abs(before.wx - after.wx) < 1e-9 && Math.abs(before.wy - after.wy) < 1e-9);
  }
});

test('screen to chart: strict takes the chart rows and columns up to 999; outside allows the limits', () => {
  const rows = 32;
  const view = { panX: 100, panY: 20, zoom: 0.5 };
  const at = (x: number, y: number, outside = false) => {
    const { wx, wy } = screenToWorld(view, x, y);
    return worldToCell(wx, wy, rows, LIMITS, outside);
  };
  // Cell (0, 0): world x 32..56, y 32 + 24 * 31 = 776..800 -> screen x 116..128, y 408..420.
  assert.deepEqual(at(117, 419), { col: 0, row: 0 });
  assert.deepEqual(at(116 + 12 * 5 + 1, 408 - 12 * 3 + 1), { col: 5, row: 3 });
  const cases: [number, number, number, number | null][] = [
    // world x, world y, outside?, expected col (null: none)
    [31, 40, 0, null],
    [31, 40, 1, -1],
    [32 + 24 * 999 + 1, 40, 0, 999],
    [32 + 24 * 1000 + 1, 40, 0, null],
    [32 + 24 * 1000 + 1, 40, 1, null],
  ];
  for (const [wx, wy, outside, col] of cases) {
    assert.equal(worldToCell(wx, wy, rows, LIMITS, outside === 1)?.col ?? null, col, `${wx} ${outside}`);
  }
  assert.equal(worldToCell(40, 31, rows, LIMITS), null, 'above the top row');
  assert.deepEqual(worldToCell(40, 31, rows, LIMITS, true), { col: 0, row: 32 });
  assert.equal(worldToCell(40, 32 + 24 * 32 + 1, rows, LIMITS), null, 'below row 0');
});

test('the visible cells are the columns and rows the box shows, clipped to the chart', () => {
  const box = { width: 1280, height: 800 };
  // At zoom 1 with the grid's corner at the screen origin: 1280 / 24 columns, 800 / 24 rows.
  const view = { panX: -32, panY: -32, zoom: 1 };
  assert.deepEqual(visibleCells(view, box, 1000, 2000), { col0: 0, col1: 54, row0: 2000 - 34, row1: 2000 });
  // Scrolled 10 cells right and 5 down.
  assert.deepEqual(visibleCells({ ...view, panX: -32 - 240, panY: -32 - 120 }, box, 1000, 2000), {
    col0: 10,
    col1: 64,
    row0: 2000 - 39,
    row1: 1995,
  });
  assert.deepEqual(visibleCells(view, box, 24, 32), { col0: 0, col1: 24, row0: 0, row1: 32 });
  const away = visibleCells({ panX: 5000, panY: 5000, zoom: 1 }, box, 24, 32);
  assert.equal(away.col1 - away.col0, 0);
  assert.equal(away.row1 - away.row0, 0);
});
