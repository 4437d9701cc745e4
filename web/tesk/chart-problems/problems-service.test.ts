import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cellMarkKey, problemText, yarnOverDepthKey, type ProblemI18n } from './api.ts';
import { chartOf, knits, repeat } from './test-charts.ts';
import { englishProblemI18n } from './problem-text.ts';

const english = englishProblemI18n();

test("cell marks: stitches and cells past the row's end, the later problem winning", () => {
  const { chart, service } = chartOf([knits(6), 'bo bo bo bo bo bo', 'k . 2/2_LC > > >']);
  assert.deepEqual(
    chart.chartProblems().map((p) => [p.row, p.fromCol, p.toCol, p.severity]),
    [
      [2, 0, 5, 'placement'], // above the full bind-off
      [2, 0, 5, 'over'],
    ],
  );
  assert.deepEqual(
    [...service.cellMarks(chart)],
    [
      [cellMarkKey(2, 0), 'over'],
      [cellMarkKey(2, 2), 'over'],
    ],
  );

  const under = chartOf([knits(4), 'k k']);
  const marks = under.service.cellMarks(under.chart);
  assert.deepEqual(
    [...marks],
    [
      [cellMarkKey(1, 2), 'under'],
      [cellMarkKey(1, 3), 'under'],
    ],
  );
  // What the canvas reads: the count and each cell.
  assert.equal(marks.size, 2);
  assert.equal(marks.get(cellMarkKey(1, 3)), 'under');
  for (const key of [cellMarkKey(1, 1), cellMarkKey(1, 4), cellMarkKey(0, 2), cellMarkKey(5, 0)])
    assert.equal(marks.get(key), undefined);
});

test('groups hold consecutive problems of one row', () => {
  const { chart, service } = chartOf([knits(3), 'k zzz k', knits(3), 'k']);
  assert.deepEqual(
    service.groups(chart).map((g) => [g.row, g.problems.map((p) => p.text.key.split('.').at(-1))]),
    [
      [1, ['unknown_stitch', 'row_under']],
      [2, ['row_over']],
      [3, ['row_under']],
    ],
  );
});

test('shown texts: rounds in the round, stitch names, plurals; the English message keeps rows', () => {
  const { chart, service } = chartOf([knits(4), knits(4), knits(4), knits(4), knits(3), knits(2)], { mode: 'round' });
  const problems = service.problems(chart);
  assert.deepEqual(
    problems.map((p) => p.message),
    ['Row 5 leaves 1 loop of row 4 unworked', 'Row 6 leaves 1 loop of row 5 unworked'],
  );
  assert.equal(service.message(problems[0]!, chart, english), 'Round 5 leaves 1 loop of round 4 unworked');
  assert.equal(service.badgeLabel(chart, english), '2 rounds need attention');

  const flat = chartOf([knits(6), knits(6), 'TR k k k . .']);
  const [wrongTurn] = flat.service.problems(flat.chart);
  assert.equal(wrongTurn!.message, 'Row 3 is worked right to left — this turn must be turnl');
  assert.equal(
    flat.service.message(wrongTurn!, flat.chart, english),
    'Row 3 is worked right to left — this turn must be Turn (Leftward Pass)',
  );
  assert.equal(flat.service.badgeLabel(flat.chart, english), '1 row needs attention');

  // The page's translations choose the plural form by count, per locale.
  const asked: string[] = [];
  const recording: ProblemI18n = {
    t: (key, params) => {
      asked.push(key);
      return english.t(key, params);
    },
    tPlural: (key, count, params) => {
      asked.push(`${key}#${count}`);
      return english.tPlural(key, count, params);
    },
  };
  problemText(problems[0]!.text, chart, recording);
  assert.deepEqual(asked, [
    'tesk_problems.course.round',
    'tesk_problems.course.round_inline',
    'tesk_problems.msg.row_under#1',
  ]);

  const unknown = { key: 'tesk_problems.msg.no_bar', params: { row: 1, stitch: 'zzz' } };
  assert.throws(() => problemText(unknown, chart, english), { message: 'stitch "zzz" is not in the library' });
});

test('yarn-over depths by chart column, the largest over repeat copies, none while repeats are wrong', () => {
  const plain = chartOf([knits(4), 'k sl1yo k k', 'k brk k k']);
  assert.deepEqual([...plain.service.yarnOverDepths(plain.chart)], [[yarnOverDepthKey(2, 1), 1]]);

  // Row 3's span [0, 1) is worked twice: the first copy works a plain loop, the second the
  // loop carrying the sl1yo's yarn over.
  const { chart, service } = chartOf([knits(4), 'k sl1yo k k', 'brk k k', knits(4)], {
    repeatGroups: [repeat({ 2: [0, 1] }, 2)],
  });
  assert.deepEqual(chart.chartProblems(), []);
  assert.deepEqual([...service.yarnOverDepths(chart)], [[yarnOverDepthKey(2, 0), 1]]);

  chart.restoreRepeatGroups([repeat({ 2: [0, 1] }, 200)]);
  assert.equal(service.yarnOverDepths(chart).size, 0);
});

test('the walk runs once per change; what is read from it is kept until the next change', () => {
  let walks = 0;
  const { chart, service } = chartOf([knits(4), 'k k k'], {
    onWalk: () => {
      walks++;
    },
  });
  const groups = service.groups(chart);
  assert.equal(service.groups(chart), groups);
  assert.equal(service.cellMarks(chart), service.cellMarks(chart));
  assert.equal(service.yarnOverDepths(chart), service.yarnOverDepths(chart));
  assert.equal(walks, 1);
  chart.setStitch(3, 1, 'knit', 'id_1');
  assert.deepEqual(service.groups(chart), []);
  assert.equal(service.yarnOverDepths(chart).size, 0);
  assert.equal(walks, 2);
});
