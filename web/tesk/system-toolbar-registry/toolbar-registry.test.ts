import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { ToolbarEvent, ToolbarItem } from './api.ts';
import { ToolbarRegistryImpl } from './toolbar-registry.ts';

function setup() {
  const lines: string[] = [];
  const logger = {
    log: (message: string) => lines.push(message),
    warn: (message: string) => lines.push(`warn ${message}`),
    error: (message: string) => lines.push(`error ${message}`),
  };
  const toolbar = new ToolbarRegistryImpl(logger);
  const events: string[] = [];
  toolbar.subscribe((event) => events.push(describe(event)));
  return { toolbar, lines, events };
}

function describe(event: ToolbarEvent): string {
  const { type, ...rest } = event;
  const value = Object.values(rest)[0];
  const id = typeof value === 'object' && value !== null ? (value as { id: string }).id : String(value);
  return 'isOpen' in event ? `${type} ${id} ${event.isOpen}` : `${type} ${id}`;
}

const item = (id: string, type: string, category: string, extra: Partial<ToolbarItem> = {}): ToolbarItem => ({
  id,
  type,
  commandId: `tool.switch.${id}`,
  label: id,
  icon: id,
  category,
  ...extra,
});

test('items for a missing category wait in arrival order and join, replaced by id, when it is registered', () => {
  const { toolbar, lines, events } = setup();
  toolbar.registerTool(item('pen', 'tool', 'draw'));
  toolbar.registerAction(item('undo', 'action', 'draw', { order: -1 }));
  toolbar.registerTool(item('eraser', 'tool', 'draw', { order: 2 }));
  toolbar.registerTool(item('pen', 'tool', 'draw', { label: 'Pen', order: 1 }));
  assert.deepEqual(events, []);
  assert.deepEqual(toolbar.getToolsForCategory('draw'), []);
  toolbar.registerCategory({ id: 'draw', type: 'tools', order: 1 });
  assert.deepEqual(events, ['category-added draw', 'tool-added pen', 'tool-added eraser', 'action-added undo']);
  assert.deepEqual(
    toolbar.getAllItemsForCategory('draw').map((entry) => entry.id),
    ['undo', 'pen', 'eraser'],
  );
  assert.equal(toolbar.getCategoryForItem('pen'), 'draw');
  assert.deepEqual(lines.slice(0, 4), [
    'Queued tool pen for missing category draw',
    'Queued action undo for missing category draw',
    'Queued tool eraser for missing category draw',
    'Queued tool pen for missing category draw',
  ]);
  assert.ok(lines.includes('Registered tool: pen in category draw'));
});

test('an equal item is ignored, a changed one replaces it; absent order and tooltip count as 0 and empty', () => {
  const { toolbar, lines, events } = setup();
  toolbar.registerCategory({ id: 'draw' });
  toolbar.registerTool(item('pen', 'tool', 'draw'));
  toolbar.registerTool(item('pen', 'tool', 'draw', { order: 0, tooltip: '' }));
  assert.deepEqual(events, ['category-added draw', 'tool-added pen']);
  toolbar.registerTool(item('pen', 'tool', 'draw', { tooltip: 'Draw stitches' }));
  assert.deepEqual(events.slice(2), ['tool-added pen']);
  assert.ok(lines.includes('Updating tool: pen'));
  toolbar.unregisterTool('pen');
  toolbar.unregisterTool('pen');
  assert.deepEqual(events.slice(3), ['tool-removed pen']);
});

test('selection: a tool selects its category; a panel category is toggled, never selected; ping repeats the selection', () => {
  const { toolbar, lines, events } = setup();
  toolbar.ping();
  toolbar.registerCategory({ id: 'draw' });
  toolbar.registerCategory({ id: 'panels', type: 'panel' });
  toolbar.registerTool(item('pen', 'tool', 'draw'));
  events.length = 0;
  toolbar.setSelectedTool('pen');
  toolbar.setSelectedTool('pen');
  toolbar.setSelectedCategory('panels');
  toolbar.togglePanelCategory('panels');
  toolbar.togglePanelCategory('panels');
  toolbar.togglePanelCategory('draw');
  toolbar.togglePanelCategory('nowhere');
  toolbar.ping();
  assert.deepEqual(events, [
    'tool-selected pen',
    'category-selected draw',
    'tool-selected pen',
    'panel-category-toggled panels true',
    'panel-category-toggled panels false',
    'category-selected draw',
  ]);
  assert.equal(toolbar.getSelectedCategory(), 'draw');
  assert.equal(toolbar.isPanelCategoryOpen('panels'), false);
  assert.deepEqual(
    lines.filter((line) => line.startsWith('warn')),
    [
      'warn Cannot select panel category panels, use togglePanelCategory instead',
      'warn Cannot toggle non-panel category: draw',
      'warn Cannot toggle non-existent category: nowhere',
    ],
  );
});

test('a subscriber that throws is logged and the others still hear the event', () => {
  const { toolbar, lines, events } = setup();
  toolbar.subscribe(() => {
    throw new Error('boom');
  });
  const later: string[] = [];
  toolbar.subscribe((event) => later.push(event.type));
  toolbar.ping();
  assert.deepEqual(events, ['category-selected null']);
  assert.deepEqual(later, ['category-selected']);
  assert.deepEqual(lines, ['error Error in toolbar registry subscriber:']);
});
