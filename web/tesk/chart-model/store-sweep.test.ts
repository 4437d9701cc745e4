import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StoreSweep, TeskChartStateImpl } from './api.ts';

test('a write from inside a sweep warns; deferred writes run after the outermost sweep, in order', () => {
  const warnings: string[] = [];
  const sweep = new StoreSweep((m) => warnings.push(m));
  const chart = new TeskChartStateImpl({ sweep });
  const other = new TeskChartStateImpl({ sweep });
  const yarn = chart.yarns[0]!.id;
  const order: string[] = [];

  const unsubscribe = chart.subscribe(() => {
    order.push('chart listener');
    sweep.deferToPostSweep(() => order.push('deferred 1'));
    sweep.deferToPostSweep(() => {
      order.push('deferred 2');
      other.insertRow(0);
    });
    order.push('listener end');
  });
  other.subscribe(() => order.push(`other notified, running=${sweep.running}`));

  chart.setStitch(0, 0, 'purl', yarn);
  assert.deepEqual(order, [
    'chart listener',
    'listener end',
    'deferred 1',
    'deferred 2',
    'other notified, running=true',
  ]);
  assert.equal(warnings.length, 0);

  unsubscribe();
  chart.subscribe(() => other.insertRow(0));
  chart.setStitch(1, 0, 'purl', yarn);
  assert.equal(warnings.length, 1);
  assert.ok(
    warnings[0]!.startsWith(
      '[tesk-stores] nested notification sweep: "chart-state" was notified from inside another sweep — a subscriber ' +
        'wrote to a store. Wrap the write in deferToPostSweep, or compute the value at read.\n',
    ),
  );
  assert.match(warnings[0]!, /at /, 'the warning carries a stack trace');
});

test('outside a sweep a deferred callback runs at once; a throwing listener still ends the sweep', () => {
  const sweep = new StoreSweep(() => {});
  const ran: number[] = [];
  sweep.deferToPostSweep(() => ran.push(1));
  assert.deepEqual(ran, [1]);
  assert.throws(
    () =>
      sweep.notify('x', [
        () => {
          sweep.deferToPostSweep(() => ran.push(2));
          throw new Error('boom');
        },
      ]),
    {
      message: 'boom',
    },
  );
  assert.equal(sweep.running, false);
  assert.deepEqual(ran, [1, 2]);
  assert.throws(() => sweep.notify('x', [() => sweep.deferToPostSweep(undefined as never)]), {
    message: 'post-sweep queue yielded no callback',
  });
});
