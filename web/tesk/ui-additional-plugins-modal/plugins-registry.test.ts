import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { AdditionalPluginEntry } from './api.ts';
import { AdditionalPluginsRegistryImpl, groupEntries } from './plugins-registry.ts';

const entry = (id: string, section?: string): AdditionalPluginEntry => ({
  id,
  commandId: `cmd.${id}`,
  icon: 'star',
  label: id,
  description: '',
  ...(section ? { section } : {}),
});

test('entries register once per id, need a pane or a command, and leave through their remover', () => {
  const registry = new AdditionalPluginsRegistryImpl();
  let told = 0;
  registry.subscribe(() => told++);
  const remove = registry.register(entry('a'));
  registry.register({ id: 'b', paneKey: 'layers', icon: 'star', label: 'B', description: '' });
  assert.throws(() => registry.register(entry('a')), new Error('Duplicate plugin id: a'));
  assert.throws(
    () => registry.register({ id: 'c', icon: 'star', label: 'C', description: '' }),
    new Error('Invalid plugin entry: must have paneKey or commandId'),
  );
  assert.deepEqual(
    registry.list().map((e) => e.id),
    ['a', 'b'],
  );
  remove();
  remove();
  assert.deepEqual(
    registry.list().map((e) => e.id),
    ['b'],
  );
  assert.equal(told, 3);
});

test('entries without a section come first as one group, then sections in order of first use', () => {
  const groups = groupEntries([entry('1', 'A'), entry('2'), entry('3', 'B'), entry('4', 'A')]);
  assert.deepEqual(
    groups.map((group) => [group.section, group.entries.map((e) => e.id)]),
    [
      [null, ['2']],
      ['A', ['1', '4']],
      ['B', ['3']],
    ],
  );
  assert.deepEqual(groupEntries([]), []);
});
