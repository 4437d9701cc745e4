import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeTexts } from '../kernel/testing/fake-texts.ts';
import { toolsPoint, type ToolbarTool } from './tools-point.ts';

const texts = fakeTexts({ en: { 'tool.pen.label': 'Pen', 'tool.pen.tooltip': 'Draw stitches' } });

test('manifest tools reach the toolbar with resolved label and tooltip and a default command id', () => {
  const tools: ToolbarTool[] = [];
  const point = toolsPoint({ registerTool: (tool) => tools.push(tool) }, () => texts);
  const raw = [
    { id: 'pen', labelKey: 'tool.pen.label', icon: 'pen', category: 'draw' },
    { id: 'eraser', label: 'Eraser', commandId: 'erase', order: 'first' },
  ];
  point.apply('p', point.normalize(raw, 'p'));
  assert.deepEqual(tools, [
    {
      id: 'pen',
      labelKey: 'tool.pen.label',
      icon: 'pen',
      category: 'draw',
      label: 'Pen',
      tooltip: 'Draw stitches',
      commandId: 'tool.switch.pen',
      type: 'tool',
    },
    { id: 'eraser', label: 'Eraser', commandId: 'erase', tooltip: undefined, type: 'tool' },
  ]);
});

test('a tool without a label is refused, whether it declares none or its label comes out empty', () => {
  const point = toolsPoint({ registerTool: () => {} }, () => texts);
  assert.throws(() => point.normalize([{ id: 'pen' }], 'p'), {
    message: 'Tool "pen" must declare either "label" or "labelKey"',
  });
  assert.throws(() => point.apply('p', point.normalize([{ id: 'blank', label: '' }], 'p')), {
    message: '[kernel] missing label for tool:blank: declare literal text or i18n key',
  });
});
