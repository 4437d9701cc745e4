// Commands run with a missing or a wrong argument in the built page: each is refused with one
// sentence, its own where the command words one, else naming it and what it expects, and the
// chart, the canvas's tool and pen and the undo history stay as they were. The palette lists
// every command that passes its filters; a yes/no setting flips, a command that needs an
// argument asks for each part of it, and, asked so, runs or reaches the user with its refusal.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { openCanvas, run } from './canvas-page.ts';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  launchBrowser,
  repoRoot,
  recordConsole,
  serveBuiltPage,
  writePicture,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';

const PICTURES = join(repoRoot, 'build', 'command-pictures');
mkdirSync(PICTURES, { recursive: true });

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

// Each command with an argument it refuses (beside none at all), and the sentence of a command
// that words its own refusal.
const OWN: Record<string, (given: unknown) => string> = {
  'tesk.chart.setKnittingMode': (mode) => `Unknown knitting mode: ${String(mode)}`,
  'tesk.chart.setRoundForm': (form) => `Unknown round form: ${String(form)}`,
  'tesk.view.setMajorGridInterval': (value) =>
    `Invalid tesk-major-grid-interval value: ${typeof value === 'number' ? value : 'expected number'}`,
  'common.locale.set': (locale) => `common.locale.set: unknown locale "${String(locale)}"`,
};

const WRONG: Array<[string, unknown]> = [
  ['tesk.canvas.setTool', 'lasso'],
  ['tesk.canvas.setActiveStitch', 'no-such-stitch'],
  ['tesk.chart.resize', { castOnWidth: 10 }],
  ['tesk.chart.setKnittingMode', 'sideways'],
  ['tesk.chart.setRoundForm', 'cone'],
  ['tesk.chart.setGauge', { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'mm' }],
  ['tesk.chart.setMeasurementUnit', 'mm'],
  ['tesk.chart.insertRow', { gapIndex: 0.5, count: 1 }],
  ['tesk.chart.insertColumn', { count: 1 }],
  ['tesk.chart.insertStitchInRow', { col: 0, row: 0, stitchId: 'knit' }],
  ['tesk.chart.deleteStitchInRow', { col: '0', row: 0 }],
  ['tesk.chart.deleteColumns', { startIndex: 0 }],
  ['tesk.chart.deleteRows', [0, 1]],
  ['tesk.chart.repeatAdd', { row: 0, startCol: 0 }],
  ['tesk.chart.repeatSet', { row: 0, startCol: 0, endCol: 2 }],
  ['tesk.chart.setRepeatMultiplier', '3'],
  ['tesk.chart.repeatClear', { groupId: 7, row: 0 }],
  ['tesk.yarn.setActive', 'red'],
  ['tesk.yarn.rename', { name: 'Main' }],
  ['tesk.yarn.setModel', { yarnId: 'y', model: 3 }],
  ['tesk.yarn.recolor', { yarnId: 'y', color: 'blue' }],
  ['tesk.view.setTextMode', 'yes'],
  ['tesk.view.setSymbolStyle', 'bars'],
  ['tesk.view.setToolLabels', 1],
  ['tesk.view.setRepeatGhost', true],
  ['tesk.view.setMajorGridLines', null],
  ['tesk.view.setRulers', 'on'],
  ['tesk.view.setMajorGridInterval', 51],
  ['tesk.view.setTheme', 'blue'],
  ['tesk.selection.stampPattern', { patternId: 4 }],
  ['tesk.tracker.setEnabled', 'yes'],
  ['tesk.tracker.step', { axis: 'column', dir: 1 }],
  ['tesk.file.open', 'chart.tesk'],
  ['common.locale.set', 'xx'],
];

// The state a refused command must leave alone.
const state = (page: Page) =>
  page.evaluate(() => {
    const g = globalThis as any;
    const el = g.__canvas();
    const history = g.__service('HISTORY_SERVICE@1');
    const { meta: _stamped, ...chart } = JSON.parse(g.__chart().serializeJson());
    return {
      chart: JSON.stringify(chart),
      revision: g.__chart().revision as number,
      tool: el.activeTool as string,
      stitch: el.activeStitchId as string,
      undo: history.getUndoStack().length as number,
      redo: history.getRedoStack().length as number,
      lang: document.documentElement.lang,
    };
  });

test('a command given no argument or a wrong one is refused with its sentence and changes nothing', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    assert.equal(await run(page, 'tesk.chart.insertRow', { gapIndex: 0, count: 1 }), 'ok', 'one entry to keep');
    const before = await state(page);
    assert.equal(before.undo, 1);
    for (const [id, wrong] of WRONG) {
      const quoted = JSON.stringify(wrong);
      for (const [arg, given] of [
        [undefined, 'nothing'],
        [wrong, quoted.length > 80 ? `${quoted.slice(0, 79)}…` : quoted],
      ] as const) {
        const message = await run(page, id, arg);
        const own = OWN[id];
        if (own !== undefined) {
          assert.equal(message, own(arg), `${id} ${given}`);
          continue;
        }
        assert.ok(message.startsWith(`${id} expects `), `${id} ${given}: ${message}`);
        assert.ok(message.endsWith(`; it was given ${given}.`), `${id} ${given}: ${message}`);
      }
    }
    assert.deepEqual(await state(page), before);
  } finally {
    await page.close();
  }
});

const palette = (page: Page) => page.locator('body > ui-command-palette');

/** Opens the palette, types the filter and presses Enter on the first row. */
async function choose(page: Page, filter: string): Promise<void> {
  if (!(await palette(page).evaluate((el) => el.hasAttribute('open')))) await page.keyboard.press('Control+Shift+P');
  await page.keyboard.type(filter);
  await palette(page).locator('.item', { hasText: filter }).first().waitFor();
  await page.keyboard.press('Enter');
}

const toggled = (page: Page, id: string) =>
  page.evaluate((i) => (globalThis as any).__service('SYSTEM_COMMANDS@1').getState(i).isToggled as boolean, id);

test('from the palette a setting flips, a value is asked for, and no listed row can only fail', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    const lines = recordConsole(page);
    await openCanvas(page, served.origin);
    await page.waitForFunction(() => document.querySelector('body > ui-command-palette') !== null);
    await page.mouse.click(640, 20);
    await page.keyboard.press('Control+Shift+P');
    await palette(page).locator('.item').first().waitFor();

    // Every listed row runs with an argument its command accepts, or asks for one.
    const rows = await page.evaluate(() => {
      const commands = (globalThis as any).__service('SYSTEM_COMMANDS@1');
      return ((document.querySelector('body > ui-command-palette') as any).items as any[]).map((item) => {
        const argument = commands.getArgument(item.id);
        const runs = item.step.kind === 'run' && (argument === undefined || argument.accepts(item.step.arg));
        return { id: item.id as string, fine: runs || item.step.kind !== 'run' };
      });
    });
    assert.deepEqual(
      rows.filter((row) => !row.fine),
      [],
    );
    // Every command but the internal ones and those whose condition fails, in registry order.
    const expected = await page.evaluate(() => {
      const g = globalThis as any;
      const reached = (name: string) => g.__service('SYSTEM_COORDINATOR@1').getBarrierState(name).reached;
      const holds = (when: string | undefined) =>
        (when ?? '').split('&&').every((raw) => {
          const term = raw.trim();
          const bare = term.replace(/^!\s*/, '');
          const value =
            bare === 'hasDocument'
              ? reached('DOC_LOADED')
              : bare === 'appInteractive'
                ? reached('APP_INTERACTIVE')
                : bare !== 'false';
          return term.startsWith('!') ? !value : value;
        });
      return (g.__service('SYSTEM_COMMANDS@1').listCommands() as any[])
        .filter((meta) => meta.id && !meta.id.startsWith('internal.') && holds(meta.when))
        .map((meta) => meta.id as string);
    });
    assert.deepEqual(
      rows.map((row) => row.id),
      expected,
    );
    for (const id of ['tesk.chart.resize', 'tesk.file.open', 'tesk.yarn.rename', 'tesk.chart.insertRow'])
      assert.ok(expected.includes(id), `${id} passes the filters`);
    await page.keyboard.press('Escape');

    // Yes/no settings flip, both ways.
    assert.equal(await toggled(page, 'tesk.view.setTextMode'), false);
    await choose(page, 'Text Mode');
    assert.equal(await toggled(page, 'tesk.view.setTextMode'), true);
    await choose(page, 'Text Mode');
    assert.equal(await toggled(page, 'tesk.view.setTextMode'), false);
    await choose(page, 'Repeat Ghost');
    assert.equal(await toggled(page, 'tesk.view.setRepeatGhost'), false);

    // A choice: the second step lists the declared values.
    await choose(page, 'Canvas Theme');
    await choose(page, 'dark');
    assert.equal(await toggled(page, 'tesk.view.setTheme'), false);
    await choose(page, 'Set Tool');
    const choices = await palette(page).locator('.item .title').allTextContents();
    // Each tool by the toolbar's name for it.
    assert.ok(choices.includes('Zoom') && choices.includes('Stitch Pen'), choices.join(', '));
    await writePicture(page, join(PICTURES, 'palette-choice-dark.png'));
    await choose(page, 'zoom');
    assert.equal(await page.evaluate(() => (globalThis as any).__canvas().activeTool), 'zoom');
    await choose(page, 'Canvas Theme');
    await choose(page, 'light');
    assert.equal(await toggled(page, 'tesk.view.setTheme'), true);
    await choose(page, 'Set Tool');
    await writePicture(page, join(PICTURES, 'palette-choice-light.png'));
    await page.keyboard.press('Escape');

    // An object is asked for field by field; Escape goes back one question, then to the list.
    await choose(page, 'Insert Stitch');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    assert.match(
      String(await palette(page).locator('input').getAttribute('placeholder')),
      /^Insert Stitch · Row \(1–\d+\)$/,
    );
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    assert.equal(await palette(page).locator('input').getAttribute('placeholder'), 'Insert Stitch · Stitch');
    await writePicture(page, join(PICTURES, 'palette-fields.png'));
    await page.keyboard.press('Escape');
    assert.match(
      String(await palette(page).locator('input').getAttribute('placeholder')),
      /^Insert Stitch · Row \(1–\d+\)$/,
    );
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    assert.equal(await palette(page).locator('input').getAttribute('placeholder'), 'Type a command');
    await page.keyboard.press('Escape');
    assert.equal(await palette(page).evaluate((el) => el.hasAttribute('open')), false);

    // A number is typed into the field; one out of range is refused in the preference's words.
    await choose(page, 'Major Grid Interval');
    assert.equal(await palette(page).locator('input').getAttribute('placeholder'), 'Major Grid Interval (2–50)');
    await page.keyboard.type('8');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => (globalThis as any).__service('TESK_USER_PREFS@1').majorGridInterval === 8);
    await choose(page, 'Major Grid Interval');
    await page.keyboard.type('51');
    await page.keyboard.press('Enter');
    // Refused in the palette, in the preference's words, with the range still in sight.
    await palette(page).locator('.refusal', { hasText: 'Invalid tesk-major-grid-interval value: 51' }).waitFor();
    assert.equal(await palette(page).locator('.hint').textContent(), 'Major Grid Interval (2–50)');
    assert.equal(await page.evaluate(() => (globalThis as any).__service('TESK_USER_PREFS@1').majorGridInterval), 8);
    await page.keyboard.press('Escape');
    assert.ok(!lines.some((line) => line.includes('; it was given nothing.')), lines.join('\n'));
  } finally {
    await page.close();
  }
});

test('rows are asked for by the numbers on the rulers, and the selected rows are offered first', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    await page.waitForFunction(() => document.querySelector('body > ui-command-palette') !== null);
    await page.mouse.click(640, 20);
    const numRows = () => page.evaluate(() => (globalThis as any).__service('TESK_CHART_STATE@1').numRows as number);
    const rows = await numRows();
    const placeholder = () => palette(page).locator('input').getAttribute('placeholder');

    // Nothing selected: straight to the fields, which take row numbers as the rulers show them.
    await choose(page, 'Delete Rows');
    assert.equal(await placeholder(), `Delete Rows · First (1–${rows})`);
    await page.keyboard.type('0');
    await page.keyboard.press('Enter');
    assert.equal(await placeholder(), `Delete Rows · First (1–${rows})`, 'row 0 is not a row of the chart');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => (globalThis as any).__service('TESK_CHART_STATE@1').numRows === n, rows - 3);

    // "After row 0" inserts below the first row.
    await choose(page, 'Insert Row');
    assert.equal(await placeholder(), `Insert Row · After row (0–${rows - 3})`);
    await page.keyboard.type('0');
    await page.keyboard.press('Enter');
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => (globalThis as any).__service('TESK_CHART_STATE@1').numRows === n, rows - 1);

    // With a selection, its rows come first; the other row leads on to the fields.
    await page.keyboard.press('Control+Shift+P');
    await page.keyboard.type('Select All');
    await palette(page)
      .locator('.item .title', { hasText: /^Select All$/ })
      .click();
    await choose(page, 'Delete Rows');
    const offered = await palette(page).locator('.item .title').allTextContents();
    assert.deepEqual(offered, [`The selected rows 1–${rows - 1}`, 'Type other values…']);
    await writePicture(page, join(PICTURES, 'palette-selected-rows.png'));
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal(await placeholder(), `Delete Rows · First (1–${rows - 1})`);
    await page.keyboard.press('Escape');
    assert.deepEqual(await palette(page).locator('.item .title').allTextContents(), offered);
    await page.keyboard.press('Enter');
    // The chart keeps its last row.
    await page.waitForFunction(() => (globalThis as any).__service('TESK_CHART_STATE@1').numRows === 1);
  } finally {
    await page.close();
  }
});

// What the test types for a field (by its name) or a whole argument (by the command), where a
// value the command can take is easy to give; anything else gets "1" or "{}".
const TYPED: Record<string, string> = {
  color: '#336699',
  name: 'Main',
  castOnWidth: '12',
  numRows: '12',
  stitchesPerUnit: '20',
  rowsPerUnit: '28',
  gapIndex: '0',
  col: '1',
  row: '1',
  startIndex: '1',
  endIndex: '1',
  tubeSides: '8',
  'tesk.yarn.setActive': '#336699',
  'tesk.chart.setRepeatMultiplier': '3',
  value: '0.25',
  'tesk.draw.commit': '{"tool":"stitch-pen","durationMs":5,"cells":[]}',
  'tesk.chart.importInstructions': 'Row 1 (RS): k3, p3.',
};

// The questions a knitter is asked for these commands, in order, and that they then run: a
// parameter by name, then its value; a yarn, then its weight; the instructions as text.
const ASKED: Record<string, readonly string[]> = {
  'tesk.sim.setParam': ['choose', 'number (0–0.5)'],
  'tesk.yarn.setModel': ['choose', 'choose'],
  'tesk.chart.importInstructions': ['text'],
};

/** The palette's second step, as the element holds it: the command and the question asked. */
const question = (page: Page) =>
  page.evaluate(() => {
    const step = (document.querySelector('body > ui-command-palette') as any).valueStep;
    if (step === null) return null;
    const field = step.fields[step.index];
    const { kind, json, min, max } = field.question;
    return {
      command: step.command.id as string,
      name: field.name as string | null,
      // A structured value written as JSON, a number with its range.
      kind: (kind === 'text' && json ? 'json' : kind === 'number' ? `number (${min}–${max})` : kind) as string,
    };
  });

test('each command with an argument, asked for it in the palette, runs or refuses in its own words', async () => {
  const listing = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  let asking: Array<{ id: string; title: string }>;
  try {
    await openCanvas(listing, served.origin);
    await listing.waitForFunction(() => document.querySelector('body > ui-command-palette') !== null);
    await listing.mouse.click(640, 20);
    await listing.keyboard.press('Control+Shift+P');
    asking = await listing.evaluate(() =>
      ((document.querySelector('body > ui-command-palette') as any).items as any[])
        .filter((item) => item.step.kind === 'ask' && !item.disabled)
        .map((item) => ({ id: item.id as string, title: item.title as string })),
    );
  } finally {
    await listing.close();
  }
  for (const id of [
    'tesk.chart.resize',
    'tesk.file.open',
    'tesk.yarn.rename',
    'tesk.chart.insertRow',
    'tesk.draw.commit',
    ...Object.keys(ASKED),
  ])
    assert.ok(
      asking.some((item) => item.id === id),
      `${id} asks for its argument`,
    );

  for (const { id, title } of asking) {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
    try {
      // Listening from the start: the browser hands the chooser over only once told to, and
      // that message could arrive after a key pressed at once had already opened it.
      page.on('filechooser', (chooser) => {
        void chooser.setFiles({
          name: 'chart.tesk',
          mimeType: 'application/octet-stream',
          buffer: Buffer.from('not a chart'),
        });
      });
      await openCanvas(page, served.origin);
      await page.waitForFunction(() => document.querySelector('body > ui-command-palette') !== null);
      // Each run the palette starts, with what became of it.
      await page.evaluate(() => {
        const g = globalThis as any;
        const commands = g.__service('SYSTEM_COMMANDS@1');
        const execute = commands.executeCommand.bind(commands);
        g.__runs = [];
        commands.executeCommand = (commandId: string, arg: unknown) => {
          const result = execute(commandId, arg);
          g.__runs.push({
            id: commandId,
            done: result.then(
              () => 'ok',
              (error: unknown) => (error instanceof Error ? error.message : String(error)),
            ),
          });
          return result;
        };
      });
      await page.mouse.click(640, 20);
      await page.keyboard.press('Control+Shift+P');
      await page.keyboard.type(title);
      // The command's row, reached with the arrow keys.
      const index = await palette(page).evaluate(
        (el: any, commandId) => el.filtered.findIndex((item: any) => item.id === commandId),
        id,
      );
      assert.ok(index >= 0, `${id} is found by its title`);
      for (let i = 0; i < index; i++) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      const kinds: string[] = [];
      // A refusal the palette shows, answer kept in the field: the command did not run.
      let refusedInPalette = '';
      for (let asked = 0; ; asked++) {
        const now = await question(page);
        if (now === null) break;
        assert.equal(now.command, id);
        assert.ok(asked < 8, `${id} keeps asking`);
        kinds.push(now.kind);
        if (now.kind === 'file') {
          // Enter on the row that opens the system's chooser, as a keyboard user gives it.
          await page.keyboard.press('Enter');
          await page.waitForFunction(
            (before) => (document.querySelector('body > ui-command-palette') as any).valueStep?.index !== before,
            0,
          );
          continue;
        }
        if (now.kind !== 'choose')
          await page.keyboard.type(TYPED[now.name ?? id] ?? (now.kind === 'json' || now.kind === 'text' ? '{}' : '1'));
        await page.keyboard.press('Enter');
        refusedInPalette = (await palette(page).locator('.refusal').allTextContents()).join('');
        if (refusedInPalette !== '') break;
      }
      if (refusedInPalette !== '') {
        assert.equal(ASKED[id], undefined, `${id}: ${refusedInPalette}`);
        assert.match(refusedInPalette, /\S.*[.:]/, `${id} says why in a sentence`);
        continue;
      }
      const outcome = await page.evaluate((commandId) => {
        const runs = ((globalThis as any).__runs as Array<{ id: string; done: Promise<string> }>).filter(
          (run) => run.id === commandId,
        );
        return runs.length === 1
          ? Promise.race([runs[0]!.done, new Promise((resolve) => setTimeout(() => resolve('still running'), 8000))])
          : `${runs.length} runs`;
      }, id);
      assert.notEqual(outcome, 'still running', id);
      assert.ok(!String(outcome).endsWith(' runs'), `${id}: ${outcome}`);
      const knitter = ASKED[id];
      if (knitter !== undefined) {
        assert.deepEqual(kinds, knitter, id);
        assert.equal(outcome, 'ok', id);
      }
      if (outcome !== 'ok') {
        const refusal = String(outcome);
        assert.ok(!refusal.startsWith('Command failed'), `${id}: ${refusal}`);
        await page.locator('body > tolva-snackbar .note', { hasText: refusal }).first().waitFor();
      }
    } finally {
      await page.close();
    }
  }
});
