import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl, tableTranslate, type ChartProblem } from '../chart-model/api.ts';
import { NEW_DOCUMENT_SIM_PARAMS } from '../store-tesk-sim/api.ts';
import { simReasons, type SimFailureReason } from '../sim-backend/api.ts';
import {
  ChartFiguresCache,
  settlingText,
  simNotice,
  type ChartFigures,
  type NoticeState,
  type NoticeTexts,
} from './simulation-notice.ts';
import { SIMULATION_TEXTS_EN } from './simulation-texts.ts';

const texts = (supportEmail = '', table: Record<string, string> = SIMULATION_TEXTS_EN): NoticeTexts => ({
  t: tableTranslate(table),
  formatNumber: (value, options) => new Intl.NumberFormat('en', options).format(value),
  problemMessage: (problem) => problem.message,
  stretchSiteName: (site) => (site.kind === 'cell' ? `knit in cell ${site.col + 1} on row ${site.row + 1}` : site.kind),
  supportEmail,
});

const state = (patch: Partial<NoticeState> = {}): NoticeState => ({
  stage: 'off',
  simCrashed: false,
  simCrashReason: null,
  webgpuProbed: true,
  webgpuAvailable: true,
  webgpuUnavailable: null,
  simEngine: null,
  simFailure: null,
  simFailureReason: null,
  simTier: 'default',
  params: NEW_DOCUMENT_SIM_PARAMS,
  simVertCount: -1,
  simStretchLimitRatio: -1,
  simStretchSite: null,
  simStretchDrawn: null,
  ...patch,
});

const problem = (message: string): ChartProblem => ({
  row: 0,
  fromCol: 0,
  toCol: 0,
  severity: 'over',
  text: { key: 'x', params: {} },
  message,
});

const figures = (patch: Partial<ChartFigures> = {}): ChartFigures => ({
  problems: [],
  round: false,
  roundShortRows: false,
  cells: 100,
  widest: 10,
  rows: 10,
  ...patch,
});

const lost = simReasons.deviceLost('the driver reset');
const crashReason: SimFailureReason = { label: 'App', sentence: 'It broke.', action: { kind: 'report' } };

test('the first rule that applies chooses the notice', () => {
  const three = figures({ problems: [problem('Row 2 has too few stitches.'), problem('b'), problem('c')] });
  // [state, figures, expected title or null, expected sentence]
  const table: [Partial<NoticeState>, ChartFigures, string | null, string?][] = [
    [{ simCrashed: true, simCrashReason: crashReason, webgpuProbed: false }, three, 'The yarn simulation stopped'],
    [{ webgpuProbed: false }, three, null],
    [{ webgpuAvailable: false, webgpuUnavailable: simReasons.noWebgpu() }, three, 'The yarn simulation cannot start'],
    [{ simFailure: 'start', simFailureReason: lost }, three, 'The yarn simulation could not start'],
    [{ simFailure: 'step', simFailureReason: lost }, three, 'The yarn simulation stopped'],
    [{}, three, 'The yarn simulation cannot start', 'The chart has a problem: Row 2 has too few stitches, and 2 more.'],
    [
      {},
      figures({ problems: [problem('  One problem. ')] }),
      'The yarn simulation cannot start',
      'The chart has a problem: One problem.',
    ],
    [
      {},
      figures({ round: true, roundShortRows: true }),
      'The yarn simulation cannot start',
      'Short rows in the round are not supported in the 3D simulation yet.',
    ],
    [
      { params: { ...NEW_DOCUMENT_SIM_PARAMS, subdivisionMultiplier: 2 } },
      figures({ cells: 6401 }),
      'The yarn simulation cannot start',
      'The chart has 6,401 cells after repeats; this device takes up to 6,400 at Subdivision 2.',
    ],
    [{ params: { ...NEW_DOCUMENT_SIM_PARAMS, subdivisionMultiplier: 2 } }, figures({ cells: 6400 }), null],
    [{ params: { ...NEW_DOCUMENT_SIM_PARAMS, subdivisionMultiplier: 0.25 } }, figures({ cells: 51200 }), null],
    // Once engaged the chart's figures no longer count; the yarn's do.
    [{ stage: 'engaged' }, three, null],
    [
      { stage: 'relaxed', simVertCount: 500000 },
      three,
      'The yarn simulation cannot start',
      'The yarn has 500,000 points; this device takes up to 419,430.',
    ],
    [
      {
        stage: 'relaxed',
        simStretchLimitRatio: 1.2,
        simStretchSite: { kind: 'cell', stitchId: 'knit', col: 0, row: 0 },
        simStretchDrawn: { timesLonger: 6.04, limitTimes: 5 },
      },
      three,
      'The yarn simulation cannot start',
      'A piece of yarn (knit in cell 1 on row 1) is drawn 6 times longer than its own length; the simulation takes up to 5 times.',
    ],
  ];
  for (const [patch, chart, title, sentence] of table) {
    const notice = simNotice(state(patch), chart, texts());
    assert.equal(notice?.title ?? null, title, JSON.stringify(patch));
    if (sentence !== undefined) assert.equal(notice?.sentence, sentence);
  }
});

test('a notice reads its label, a known condition in the current language, and its action', () => {
  const chart = simNotice(state(), figures({ problems: [problem('a'), problem('b'), problem('c')] }), texts())!;
  assert.deepEqual(chart, {
    level: 'error',
    title: 'The yarn simulation cannot start',
    label: 'Chart',
    sentence: 'The chart has a problem: a, and 2 more.',
    action: 'Fix the chart, then press Start Yarn Sim.',
  });
  const german = {
    ...SIMULATION_TEXTS_EN,
    'tesk_props.sim.notice.condition.device_lost': 'Das Grafikgerät ging verloren: {reason}.',
  };
  const lostNotice = (reason: SimFailureReason, email = '', table = german) =>
    simNotice(state({ simFailure: 'step', simFailureReason: reason }), null, texts(email, table))!;
  assert.equal(lostNotice(lost).sentence, 'Das Grafikgerät ging verloren: the driver reset.');
  assert.equal(lostNotice(lost).label, 'Graphics device');
  // Without a condition (or with one the table lacks) the English sentence stands.
  const { condition: _, ...bare } = lost;
  assert.equal(lostNotice(bare).sentence, 'The graphics device was lost: the driver reset.');
  assert.equal(lostNotice({ ...lost, condition: { id: 'unheard_of', values: {} } }).sentence, lost.sentence);
  // The support address is a build setting: without one the action stops before naming it.
  assert.equal(lostNotice(lost).action, 'Save your work and reload the page.');
  assert.equal(
    lostNotice(lost, 'help@example.org').action,
    'Save your work and reload the page, and if the issue persists, report it to help@example.org.',
  );
  assert.equal(lostNotice(crashReason).action, 'Please try again.');
  // A condition value is text: placeholders in it are not filled again.
  assert.equal(
    lostNotice(simReasons.deviceLost('{count} {reason}')).sentence,
    'Das Grafikgerät ging verloren: {count} {reason}.',
  );
});

test('a failure recorded without its reason is a fault, not a notice', () => {
  assert.throws(() => simNotice(state({ simCrashed: true }), null, texts()), /lost graphics device was recorded/);
  assert.throws(() => simNotice(state({ webgpuAvailable: false }), null, texts()), /without recording why/);
  assert.throws(() => simNotice(state({ simFailure: 'start' }), null, texts()), /recorded without its reason/);
});

test('the settling text shows more digits as the fraction nears zero', () => {
  const table: [number, string][] = [
    [-0.5, 'Settling…'],
    [0, 'Settling…'],
    [0.0004, 'Settling… 0.040%'],
    [0.00001, 'Settling… 0.0010%'],
    [0.5, 'Settling… 50.00%'],
    [2, 'Settling… 100.00%'],
  ];
  for (const [fraction, text] of table) assert.equal(settlingText(fraction, texts()), text, String(fraction));
  assert.throws(() => settlingText(Number.NaN, texts()), /The settling fraction is NaN; it must be a finite number\./);
});

test("the chart's figures are worked out once per chart change", () => {
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: 10, numRows: 3 });
  let problemReads = 0;
  const counted = Object.assign(Object.create(chart) as TeskChartStateImpl, {
    chartProblems: () => (problemReads++, []),
  });
  const cache = new ChartFiguresCache();
  const first = cache.get(counted);
  assert.equal(cache.get(counted), first);
  assert.equal(problemReads, 1);
  assert.equal(first.rows, 3);
  chart.resize({ castOnWidth: 10, numRows: 5 });
  assert.equal(cache.get(counted).rows, 5);
  assert.equal(problemReads, 2);
});

test('a page without a GPU engine shows no notice while the CPU kernels run it', () => {
  const cpu = { settle: 'cpu', yarn: 'cpu', gpuEngine: 'webgpu', cause: 'no-gpu-engine', device: '' } as const;
  const missing = { webgpuAvailable: false, webgpuUnavailable: simReasons.noWebgpu() };
  assert.equal(simNotice(state({ ...missing, simEngine: cpu }), null, texts()), null);
  const forced = { ...cpu, yarn: 'webgpu', cause: 'setting' } as const;
  assert.equal(
    simNotice(state({ ...missing, simEngine: forced }), null, texts())?.sentence,
    'This browser has no WebGPU, which the yarn simulation needs.',
  );
});
