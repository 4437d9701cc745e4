import { test } from 'node:test';
import assert from 'node:assert/strict';
import { overlaysPoint, type OverlayContribution } from './overlays-point.ts';

test('overlays with a text id and tag reach the UI registry; others are skipped', () => {
  const overlays: OverlayContribution[] = [];
  const point = overlaysPoint({ registerOverlay: (overlay) => overlays.push(overlay) });
  const raw = [
    { id: 'overlay.x', tag: 'x-overlay', order: 10 },
    { id: 'no-tag' },
    { id: 'y', tag: 'y-overlay', order: '2' },
  ];
  point.apply('p', point.normalize(raw, 'p'));
  assert.deepEqual(overlays, [
    { id: 'overlay.x', tag: 'x-overlay', order: 10 },
    { id: 'y', tag: 'y-overlay' },
  ]);
});
