// The design system's controls and surfaces in Chromium, driven by real input: mouse and
// keyboard, touch through CDP where touch decides, timers through the page clock.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'esbuild';
import type { Page } from 'playwright-core';
import { launchBrowser, repoRoot, serveFolder, type LaunchedBrowser, type ServedFolder } from './harness.ts';

let folder: string;
let server: ServedFolder;
let chrome: LaunchedBrowser;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'tolva-controls-'));
  await build({
    entryPoints: [join(repoRoot, 'web', 'tolva', 'testing', 'fixture-page.ts')],
    outfile: join(folder, 'fixture.js'),
    bundle: true,
    format: 'esm',
    target: 'es2022',
    logLevel: 'warning',
  });
  writeFileSync(
    join(folder, 'index.html'),
    '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>tolva</title></head>' +
      '<body style="margin:0"><button id="outside">outside</button><div id="stage"></div>' +
      '<script type="module" src="fixture.js"></script></body></html>',
  );
  server = await serveFolder(folder);
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await server?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

type Events = { events: string[] };
declare global {
  var __events: string[];
  var __ran: boolean | undefined;
}

const HOSTILE = '<img src=x onerror="globalThis.__ran = true">';

interface OpenOptions {
  touch?: boolean;
  clock?: boolean;
  deviceClass?: string;
  width?: number;
  height?: number;
}

// A fixture page with the design system registered; `markup` goes into #stage and every
// event named in `listen` is logged as "<type>:<json detail>".
async function openPage(markup: string, listen: string[] = [], options: OpenOptions = {}): Promise<Page> {
  const context = await chrome.browser.newContext({
    viewport: { width: options.width ?? 800, height: options.height ?? 600 },
    hasTouch: options.touch ?? false,
  });
  const page = await context.newPage();
  // Closing the page closes its context, and the test waits for both: a context still closing
  // when the file's browser closes fails the run.
  const closePage = page.close.bind(page);
  page.close = async (...args) => {
    await closePage(...args);
    await context.close();
  };
  await page.addInitScript('globalThis.__name = (fn) => fn;');
  if (options.clock) await page.clock.install();
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction(() => window.tolva !== undefined);
  await page.evaluate(
    async ({ markup, listen, deviceClass }) => {
      if (deviceClass) document.documentElement.setAttribute('data-device-class', deviceClass);
      const theme = window.tolva.tolvaThemeOf(document);
      window.tolva.registerTolva({ theme });
      theme.installZIndexSheet();
      theme.installRootTokenSheet();
      theme.initTheme('light');
      globalThis.__events = [];
      for (const type of listen) {
        document.addEventListener(type, (e) =>
          globalThis.__events.push(
            `${type}:${JSON.stringify((e as CustomEvent).detail ?? null, (k, v) => (k === 'originalEvent' || k === 'lut' || k === 'element' ? undefined : v))}`,
          ),
        );
      }
      document.getElementById('stage')!.innerHTML = markup;
      await new Promise(requestAnimationFrame);
    },
    { markup, listen, deviceClass: options.deviceClass },
  );
  return page;
}

const events = async (page: Page) => {
  const list = await page.evaluate(() => [...globalThis.__events]);
  await page.evaluate(() => (globalThis.__events.length = 0));
  return list;
};

const deepActive = (page: Page) =>
  page.evaluate(() => {
    let active = document.activeElement;
    while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
    return active
      ? `${active.tagName.toLowerCase()}${active.id ? '#' + active.id : ''}:${active.getAttribute('aria-label') ?? active.textContent?.trim() ?? ''}`
      : '';
  });

const nextFrame = (page: Page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))));

describe('buttons', () => {
  test('a loading or disabled button swallows clicks; a live one sends both click events', async () => {
    const page = await openPage(
      '<tolva-button id="b" label="Save" loading></tolva-button><tolva-icon-toggle id="t" icon-on="visibility" icon-off="visibility_off"></tolva-icon-toggle>',
      ['tolva-click', 'tolva-button-click', 'tolva-icon-toggle-change'],
    );
    await page.evaluate(() => {
      const b = document.getElementById('b')!;
      b.addEventListener('click', () => globalThis.__events.push('host-click'));
      const t = document.getElementById('t') as HTMLElement & { toggled: boolean };
      t.addEventListener('tolva-icon-toggle-change', () => globalThis.__events.push(`seen:${t.toggled}`));
    });
    await page.click('#b');
    assert.deepEqual(await events(page), [], 'loading: nothing reaches the host listener');
    await page.evaluate(() => {
      const b = document.getElementById('b') as HTMLElement & { loading: boolean; disabled: boolean };
      b.loading = false;
      b.disabled = true;
    });
    await page.click('#b', { force: true });
    assert.deepEqual(await events(page), []);
    await page.evaluate(() => ((document.getElementById('b') as HTMLElement & { disabled: boolean }).disabled = false));
    await page.click('#b');
    assert.deepEqual(await events(page), ['tolva-click:{}', 'tolva-button-click:{}', 'host-click']);

    await page.click('#t');
    assert.deepEqual(await events(page), [
      'seen:false',
      'tolva-icon-toggle-change:{"toggled":true,"oldToggled":false}',
    ]);
    assert.equal(await page.locator('#t').getAttribute('toggled'), '');
    await page.close();
  });

  test('a readonly checkbox keeps its state and sends nothing; a live one toggles from its label', async () => {
    const page = await openPage(
      '<tolva-checkbox id="ro" label="Locked" readonly></tolva-checkbox><tolva-checkbox id="c" label="Grid"></tolva-checkbox>',
      ['tolva-checkbox-change'],
    );
    await page.getByText('Locked').click();
    assert.equal(await page.locator('#ro').getAttribute('toggled'), null);
    await page.getByText('Grid').click();
    await page.keyboard.press('Space');
    assert.deepEqual(await events(page), [
      'tolva-checkbox-change:{"toggled":true}',
      'tolva-checkbox-change:{"toggled":false}',
    ]);
    await page.close();
  });
});

describe('input and textarea', () => {
  test('typing keeps value until change or blur; the clear button empties it', async () => {
    const page = await openPage('<tolva-input id="i" value="5" label="Rows" clearable></tolva-input>', [
      'tolva-input-input',
      'tolva-input-change',
      'tolva-input-focus',
      'tolva-input-blur',
    ]);
    const value = () => page.evaluate(() => (document.getElementById('i') as HTMLElement & { value: string }).value);
    await page.getByRole('textbox', { name: 'Rows' }).click();
    await page.keyboard.press('End');
    await page.keyboard.type('12');
    assert.equal(await value(), '5', 'the value stays while the user types');
    assert.deepEqual(await events(page), [
      'tolva-input-focus:{"value":"5"}',
      'tolva-input-input:{"value":"51"}',
      'tolva-input-input:{"value":"512"}',
    ]);
    await page.click('#outside');
    assert.equal(await value(), '512');
    assert.deepEqual(await events(page), ['tolva-input-change:{"value":"512"}', 'tolva-input-blur:{"value":"512"}']);
    await page.getByRole('button', { name: 'Clear input' }).click();
    assert.equal(await value(), '');
    assert.ok((await events(page)).includes('tolva-input-change:{"value":""}'));
    await page.close();
  });

  test('a number field on a tablet opens the keypad, which answers through keys and taps', async () => {
    const page = await openPage(
      '<tolva-input id="n" type="number" value="3" min="0" max="10" step="0.5" label="Gauge"></tolva-input>',
      ['tolva-input-change'],
      { deviceClass: 'tablet', touch: true },
    );
    assert.equal(await page.locator('#n input').count(), 0, 'no native text box on a tablet');
    const spin = page.getByRole('spinbutton', { name: 'Gauge' });
    await spin.tap();
    const display = page.locator('tolva-numeric-keypad .digits');
    assert.equal(await display.textContent(), '3');
    assert.equal(await page.locator('#n').getAttribute('armed'), '');
    for (const key of ['Backspace', '-', '7', '.', '3']) await page.keyboard.press(key);
    assert.equal(await display.textContent(), '-7.3');
    await page.keyboard.press('ArrowUp');
    assert.equal(await display.textContent(), '0', '-6.3 snaps to -6.5 and clamps to 0');
    await page.getByRole('button', { name: '8' }).tap();
    await page.getByRole('button', { name: '.' }).tap();
    await page.getByRole('button', { name: '3' }).tap();
    await page.getByRole('button', { name: 'Done' }).tap();
    assert.deepEqual(await events(page), ['tolva-input-change:{"value":"8.5"}']);
    assert.equal(await page.locator('.tolva-numeric-keypad-portal-root').count(), 0);
    assert.equal(await page.locator('#n').getAttribute('armed'), null);

    await page.evaluate(() => document.documentElement.setAttribute('data-device-class', 'desktop'));
    await page.evaluate(() =>
      (document.getElementById('n') as HTMLElement & { requestUpdate(): void }).requestUpdate(),
    );
    await nextFrame(page);
    assert.equal(await page.locator('#n input').count(), 1, 'a desktop gets the native box');
    await page.close();
  });

  test('textarea counter turns red only over the maximum', async () => {
    const page = await openPage(
      '<tolva-textarea id="t" maxlength="10" show-count value="0123456789"></tolva-textarea>',
    );
    const counter = page.locator('#t .counter');
    assert.equal(await counter.textContent(), '10 / 10');
    assert.equal(await counter.getAttribute('class'), 'counter ');
    await page.evaluate(
      () => ((document.getElementById('t') as HTMLElement & { value: string }).value = '0123456789AB'),
    );
    assert.equal(await counter.textContent(), '12 / 10');
    assert.match((await counter.getAttribute('class')) ?? '', /over/);
    await page.close();
  });
});

describe('modal', () => {
  test('Escape, the backdrop and the focus trap; focus goes back on close', async () => {
    const page = await openPage(
      '<tolva-modal id="m" header-title="Export"><button id="first">First</button><button id="last">Last</button></tolva-modal>' +
        '<tolva-modal id="closed"></tolva-modal>',
      ['tolva-modal-open', 'tolva-modal-close'],
    );
    const show = () => page.evaluate(() => (document.getElementById('m') as HTMLElement & { show(): void }).show());
    await page.focus('#outside');
    await show();
    await nextFrame(page);
    assert.equal(await deepActive(page), 'button:Close modal');
    await page.keyboard.press('Tab');
    assert.equal(await deepActive(page), 'button#first:First');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await deepActive(page), 'button:Close modal', 'Tab on the last wraps to the first');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await deepActive(page), 'button#last:Last', 'Shift+Tab on the first wraps to the last');

    await page.mouse.click(400, 300); // inside the card
    assert.equal(await page.locator('#m').getAttribute('open'), '');
    // The Escape that closes a modal stops at the document: the page's own window keys
    // (a chart's "Escape clears the selection") never see it, wherever the focus was.
    await page.evaluate(() =>
      addEventListener('keydown', (e) => globalThis.__events.push(`window-keydown:${JSON.stringify(e.key)}`)),
    );
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#m').getAttribute('open'), null);
    assert.equal(await deepActive(page), 'button#outside:outside');
    assert.deepEqual(
      await events(page),
      ['tolva-modal-open:null', 'tolva-modal-close:null'],
      'the closed modal ignores Escape',
    );
    // Opened by its attribute with the focus left outside (as before the trap's first frame).
    await page.evaluate(() => document.getElementById('m')!.setAttribute('open', ''));
    await page.focus('#outside');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#m').getAttribute('open'), null);
    assert.deepEqual(await events(page), ['tolva-modal-close:null']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await events(page), ['window-keydown:"Escape"'], 'with no modal open the key reaches the window');

    await show();
    await page.mouse.click(5, 5);
    assert.equal(await page.locator('#m').getAttribute('open'), null, 'the backdrop closes it');
    await page.evaluate(
      () => ((document.getElementById('m') as HTMLElement & { closeOnBackdrop: boolean }).closeOnBackdrop = false),
    );
    await show();
    await page.mouse.click(5, 5);
    assert.equal(await page.locator('#m').getAttribute('open'), '');
    await page.close();
  });
});

describe('popover and select', () => {
  test('placement in both directions, the 8 px clamp, and no flip', async () => {
    const page = await openPage(
      '<button id="anchor" style="position:fixed;left:300px;top:100px;width:100px;height:30px">anchor</button>' +
        '<tolva-popover id="p"><div style="width:200px;height:50px">panel</div></tolva-popover>',
      ['tolva-popover-show', 'tolva-popover-hide'],
    );
    const place = (placement: string, dir: string, anchor?: string) =>
      page.evaluate(
        async ({ placement, dir, anchor }) => {
          document.documentElement.dir = dir;
          const a = document.getElementById('anchor')!;
          if (anchor) a.style.cssText = anchor;
          const p = document.getElementById('p') as HTMLElement & {
            anchor: Element;
            placement: string;
            open: boolean;
            updateComplete: Promise<unknown>;
          };
          p.anchor = a;
          p.placement = placement;
          p.open = true;
          await p.updateComplete;
          const box = document.querySelector('.tolva-popover-portal-panel')!.getBoundingClientRect();
          p.open = false;
          await p.updateComplete;
          return [Math.round(box.left), Math.round(box.top), Math.round(box.right)];
        },
        { placement, dir, anchor },
      );
    // The panel is 200 + 2 x 8 padding + 2 border = 218 wide.
    assert.deepEqual(await place('bottom-start', 'ltr'), [300, 134, 518]);
    assert.deepEqual(await place('bottom-start', 'rtl'), [182, 134, 400], 'right edges aligned');
    // ... and 50 + 2 x 8 + 2 = 68 high.
    assert.deepEqual(await place('top-end', 'ltr'), [182, 28, 400]);
    assert.deepEqual(await place('right-start', 'rtl'), [78, 100, 296]);
    assert.deepEqual(
      await place('bottom-start', 'ltr', 'position:fixed;left:700px;top:570px;width:80px;height:20px'),
      [800 - 8 - 218, 600 - 8 - 68, 792],
      'kept 8 px inside the right and bottom edges, not flipped',
    );
    await page.close();
  });

  test('an open select inside a popover: an outside press closes only the select', async () => {
    const page = await openPage(
      '<button id="anchor">anchor</button><tolva-popover id="p"><tolva-select id="s" label="Colour"></tolva-select></tolva-popover>',
      ['tolva-popover-hide', 'tolva-select-open', 'tolva-select-close'],
    );
    await page.evaluate(async () => {
      const s = document.getElementById('s') as HTMLElement & { options: unknown[] };
      s.options = [
        { value: 'r', label: 'Red' },
        { value: 'g', label: 'Green' },
      ];
      const p = document.getElementById('p') as HTMLElement & { anchor: Element; open: boolean };
      p.anchor = document.getElementById('anchor')!;
      p.open = true;
    });
    await page.getByRole('button', { name: 'Colour' }).click();
    await nextFrame(page);
    await page.mouse.click(700, 500);
    assert.deepEqual(await events(page), ['tolva-select-open:null', 'tolva-select-close:null']);
    assert.equal(await page.locator('#p').getAttribute('open'), '');
    await page.mouse.click(700, 500);
    assert.deepEqual(await events(page), ['tolva-popover-hide:null']);
    await page.close();
  });

  test('select search, clamped keys over disabled options, one open select, and text labels', async () => {
    const page = await openPage(
      '<tolva-select id="a" label="First" searchable clearable style="width:200px"></tolva-select>' +
        '<tolva-select id="b" label="Second" portaled style="width:200px"></tolva-select>',
      ['tolva-select-change', 'tolva-select-close', 'tolva-select-open'],
    );
    await page.evaluate((hostile) => {
      const options = [
        { value: 'red', label: 'Red', group: 'Warm' },
        { value: 'green', label: 'Green', group: 'Cool' },
        { value: 'blue', label: 'Blue', group: 'Cool', disabled: true },
        { value: 'x', label: hostile },
      ];
      for (const id of ['a', 'b'])
        (document.getElementById(id) as HTMLElement & { options: unknown }).options = options;
    }, HOSTILE);
    await page.getByRole('button', { name: 'First' }).click();
    await nextFrame(page);
    await page.keyboard.type('RE');
    const listed = () => page.locator('#a').getByRole('option').allTextContents();
    assert.deepEqual(
      (await listed()).map((t) => t.trim()),
      ['Red', 'Green'],
    );
    const highlighted = () =>
      page.evaluate(
        () => (document.getElementById('a') as HTMLElement & { highlightedIndex: number }).highlightedIndex,
      );
    assert.equal(await highlighted(), 0);
    await page.keyboard.press('ArrowUp');
    assert.equal(await highlighted(), 0, 'clamped at the top');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await highlighted(), 1, 'clamped at the bottom');
    await page.keyboard.press('Enter');
    assert.deepEqual(await events(page), [
      'tolva-select-open:null',
      'tolva-select-close:null',
      'tolva-select-change:{"value":"green","option":{"value":"green","label":"Green","group":"Cool"}}',
    ]);
    assert.equal(await deepActive(page), 'button#trigger:First', 'focus back on the trigger');

    await page.keyboard.press('Enter');
    await nextFrame(page);
    await page.keyboard.press('Backspace');
    await page.keyboard.type('blu');
    await page.keyboard.press('ArrowDown');
    assert.equal(await highlighted(), -1, 'a disabled option is never highlighted');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#a').getAttribute('value'), 'green');

    // Opening the portaled select closes the first without moving focus to it.
    await page.getByRole('button', { name: 'Second' }).click();
    await nextFrame(page);
    assert.equal(await page.locator('#a').getAttribute('open'), null);
    assert.equal(await deepActive(page), 'button#trigger:Second');
    const portal = page.locator('.tolva-select-portal-content');
    assert.equal(await portal.getByText(HOSTILE).count(), 1, 'labels are text');
    await portal.getByText(HOSTILE).click();
    assert.equal(await page.evaluate(() => globalThis.__ran ?? false), false);
    assert.equal(await page.locator('img').count(), 0);
    await events(page);

    // Clearing while open keeps the list open.
    await page.getByRole('button', { name: 'First' }).click();
    // The clear mark sits inside the trigger, so it is not a button of its own to assistive tools.
    await page.locator('#a [aria-label="Clear selection"]').click();
    assert.equal(await page.locator('#a').getAttribute('open'), '');
    assert.ok((await events(page)).includes('tolva-select-change:{"value":"","option":null}'));
    await page.close();
  });
});

describe('tooltip and snackbar', () => {
  test('hover shows after the delay as text; scrolling hides it; touch devices never show a hover tooltip', async () => {
    const markup = `<div style="height:2000px;padding:100px"><tolva-tooltip id="t"><button>hover me</button></tolva-tooltip></div>`;
    const page = await openPage(markup, ['tolva-tooltip-show', 'tolva-tooltip-hide'], { clock: true });
    await page.evaluate(
      (hostile) => ((document.getElementById('t') as HTMLElement & { content: string }).content = hostile),
      HOSTILE,
    );
    // The page's time stands still between steps, so only runFor decides when the delay ends.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.getByText('hover me').hover();
    await page.clock.runFor(400);
    assert.equal(await page.locator('.tolva-tooltip-portal-root').count(), 0);
    await page.clock.runFor(100);
    assert.equal(await page.getByRole('tooltip').textContent(), HOSTILE);
    assert.equal(await page.locator('#t').getAttribute('aria-describedby'), 'tolva-tooltip-1');
    assert.equal(await page.evaluate(() => globalThis.__ran ?? false), false);
    // Text emptied while shown takes the tip away instead of leaving an empty box.
    await page.evaluate(() => ((document.getElementById('t') as HTMLElement & { content: string }).content = '  '));
    await page.clock.runFor(50);
    assert.equal(await page.locator('.tolva-tooltip-portal-root').count(), 0);
    await page.mouse.move(0, 0);
    await page.getByText('hover me').hover();
    await page.clock.runFor(1000);
    assert.equal(await page.locator('.tolva-tooltip-portal-root').count(), 0, 'blank text shows no tip');
    await page.evaluate(
      (hostile) => ((document.getElementById('t') as HTMLElement & { content: string }).content = hostile),
      HOSTILE,
    );
    await page.mouse.move(0, 0);
    await page.getByText('hover me').hover();
    await page.clock.runFor(600);
    await page.getByRole('tooltip').waitFor();
    await page.clock.resume();
    await page.mouse.wheel(0, 300);
    await page.waitForFunction(() => !document.querySelector('.tolva-tooltip-portal-root'));
    assert.equal((await events(page)).length, 4);
    await page.close();

    const touch = await openPage(markup, ['tolva-tooltip-show'], { clock: true, touch: true });
    await touch.evaluate(() => ((document.getElementById('t') as HTMLElement & { content: string }).content = 'Hint'));
    await touch.getByText('hover me').hover();
    await touch.clock.runFor(1000);
    assert.deepEqual(await events(touch), []);
    await touch.close();
  });

  test('snackbar messages are text; a removed one slides out and goes 300 ms later, the other stays', async () => {
    const page = await openPage('<tolva-snackbar id="s"></tolva-snackbar>', ['tolva-snackbar-dismiss'], {
      clock: true,
    });
    await page.evaluate((hostile) => {
      const s = document.getElementById('s') as HTMLElement & { addNotification(n: unknown): void };
      s.addNotification({ id: 'a', type: 'error', message: hostile });
      s.addNotification({ id: 'b', type: 'info', message: 'Saved', progress: 40 });
    }, HOSTILE);
    await page.clock.runFor(20);
    assert.equal(await page.locator('#s .note.visible').count(), 2);
    assert.equal(await page.locator('#s').getByText(HOSTILE).count(), 1);
    assert.equal(await page.evaluate(() => globalThis.__ran ?? false), false);
    await page.locator('#s .note[data-id="a"]').getByRole('button', { name: 'Dismiss' }).click();
    assert.deepEqual(await events(page), ['tolva-snackbar-dismiss:{"id":"a"}']);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.evaluate(() =>
      (document.getElementById('s') as HTMLElement & { removeNotification(id: string): void }).removeNotification('a'),
    );
    await page.clock.runFor(20);
    assert.equal(await page.locator('#s .note').count(), 2, 'sliding out');
    await page.clock.runFor(300);
    assert.deepEqual(
      await page.locator('#s .note').evaluateAll((notes) => notes.map((n) => n.getAttribute('data-id'))),
      ['b'],
    );
    await page.close();
  });
});

describe('slider and curves', () => {
  test('the slider drags with pointer capture and takes a typed value with a comma', async () => {
    const page = await openPage(
      '<tolva-slider id="s" min="0" max="10" step="0.25" show-input unit=" cm" style="width:420px"></tolva-slider>',
      ['tolva-slider-input', 'tolva-slider-change'],
    );
    const box = (await page.locator('#s .track-area').boundingBox())!;
    await page.mouse.move(box.x + 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 3 });
    // Outside the slider: the capture keeps the drag.
    await page.mouse.move(box.x + box.width + 200, box.y + 300);
    assert.equal(await page.locator('#s').getAttribute('data-dragging'), '');
    await page.mouse.up();
    const log = await events(page);
    assert.equal(log.at(-1), 'tolva-slider-change:{"value":10}');
    assert.ok(log.some((e) => e === 'tolva-slider-input:{"value":5}'));

    const field = page.locator('#s input.typed');
    await field.click();
    await nextFrame(page);
    await page.keyboard.type('1,3');
    await page.keyboard.press('Enter');
    assert.equal(await field.inputValue(), '1.25');
    assert.equal(await page.locator('#s input[type=range]').getAttribute('aria-valuetext'), '1.25 cm');
    assert.equal((await events(page)).at(-1), 'tolva-slider-change:{"value":1.25}');
    await page.close();
  });

  test('curves: a point is added on the curve, dragged within its neighbours and deleted', async () => {
    const page = await openPage('<tolva-curves id="c" style="width:300px"></tolva-curves>', [
      'tolva-curves-point-add',
      'tolva-curves-change',
      'tolva-curves-point-remove',
    ]);
    const svgBox = (await page.locator('#c svg.drawing').boundingBox())!;
    const at = (x: number, y: number) => [svgBox.x + x * svgBox.width, svgBox.y + (1 - y) * svgBox.height] as const;
    await page.mouse.move(...at(0.5, 0.5));
    await page.mouse.down();
    await page.mouse.move(...at(0.5, 0.8), { steps: 3 });
    await page.mouse.up();
    const points = () =>
      page.evaluate(() =>
        (document.getElementById('c') as HTMLElement & { points: { x: number; y: number }[] }).points.map((p) => [
          Math.round(p.x * 100),
          Math.round(p.y * 100),
        ]),
      );
    assert.deepEqual(await points(), [
      [0, 0],
      [50, 80],
      [100, 100],
    ]);
    const log = await events(page);
    assert.match(log[0] ?? '', /^tolva-curves-point-add:\{"point":\{"x":0\.5,"y":0\.5(0000\d*)?\},"index":1\}$/);
    assert.equal(log.filter((e) => e.startsWith('tolva-curves-change')).length, 2);

    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Shift+ArrowUp');
    assert.deepEqual(await points(), [
      [0, 0],
      [51, 90],
      [100, 100],
    ]);
    await page.mouse.move(...at(0.01, 0.01));
    await page.mouse.down();
    await page.mouse.move(...at(0.3, 0.2), { steps: 2 });
    await page.mouse.up();
    assert.deepEqual((await points())[0], [0, 20], 'a locked end moves only vertically');
    await page.mouse.click(...at(0.51, 0.9));
    await page.keyboard.press('Delete');
    assert.deepEqual(await points(), [
      [0, 20],
      [100, 100],
    ]);
    assert.ok((await events(page)).some((e) => e.startsWith('tolva-curves-point-remove')));

    // Read straight after setPoints, before any render, the curve is the new one.
    const readNow = await page.evaluate(() => {
      type Curves = HTMLElement & {
        setPoints(p: { x: number; y: number }[]): void;
        evaluate(x: number): number;
        getLUT(): Float32Array;
      };
      const curves = document.getElementById('c') as Curves;
      curves.getLUT();
      curves.setPoints([
        { x: 0, y: 1 },
        { x: 1, y: 0 },
      ]);
      return [curves.evaluate(0.25), curves.getLUT()[0]];
    });
    assert.deepEqual(
      readNow.map((v) => Math.round(v! * 100)),
      [75, 100],
    );
    await page.close();
  });
});

describe('the rest of the family', () => {
  test('every tag is defined and every style table reaches the root sheet', async () => {
    const page = await openPage('');
    const found = await page.evaluate(() => ({
      undefinedTags: window.tolva.TOLVA_TAGS.map((t) => t.tag).filter((tag) => !customElements.get(tag)),
      count: window.tolva.TOLVA_TAGS.length,
      missingTables: window.tolva.TOLVA_STYLE_TABLES.map((t) => t.pluginId).filter(
        (id) => !window.tolva.tolvaThemeOf(document).getRegisteredPluginIds().includes(id),
      ),
      chipSmHeight: getComputedStyle(document.documentElement).getPropertyValue('--tolva-color-chip-sm-height').trim(),
    }));
    assert.deepEqual(found, { undefinedTags: [], count: 27, missingTables: [], chipSmHeight: '24px' });
    await page.close();
  });

  test('a category button held 300 ms sends the long press, then the click on release', async () => {
    const page = await openPage(
      '<tolva-category-button id="c" value="pens" icon="pen" label="Pens" has-subtools></tolva-category-button>',
      ['tolva-category-longpress', 'tolva-category-click'],
      { clock: true },
    );
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    const box = (await page.locator('#c').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.clock.runFor(299);
    assert.deepEqual(await events(page), []);
    await page.clock.runFor(1);
    assert.deepEqual(await events(page), ['tolva-category-longpress:{"value":"pens","icon":"pen","label":"Pens"}']);
    await page.mouse.up();
    assert.deepEqual(await events(page), ['tolva-category-click:{"value":"pens","icon":"pen","label":"Pens"}']);
    await page.mouse.down();
    await page.clock.runFor(100);
    await page.mouse.up();
    await page.clock.runFor(500);
    assert.deepEqual(await events(page), ['tolva-category-click:{"value":"pens","icon":"pen","label":"Pens"}']);
    await page.close();
  });

  test('a selection group that is not required clears on the selected child', async () => {
    const page = await openPage(
      '<tolva-icon-selection-button-group id="g" required="false" selected="undo">' +
        '<tolva-icon-button icon="undo" label="Undo"></tolva-icon-button><tolva-icon-button icon="redo" label="Redo"></tolva-icon-button>' +
        '</tolva-icon-selection-button-group>',
      ['tolva-selection-change'],
    );
    await page.getByRole('radio', { name: 'Redo' }).click();
    await page.getByRole('radio', { name: 'Redo' }).click();
    assert.deepEqual(await events(page), [
      'tolva-selection-change:{"selected":"redo","previousSelected":"undo","name":"icon-selection-group"}',
      'tolva-selection-change:{"selected":"","previousSelected":"redo","name":"icon-selection-group"}',
    ]);
    await page.close();
  });

  test('tabs follow the writing direction; progress completes once per crossing', async () => {
    const page = await openPage(
      '<div dir="rtl"><tolva-tabs id="t"><tolva-tab-panel name="a">A</tolva-tab-panel><tolva-tab-panel name="b">B</tolva-tab-panel></tolva-tabs></div>' +
        '<tolva-progress id="p"></tolva-progress>',
      ['tolva-tabs-change', 'tolva-progress-complete'],
    );
    await page.evaluate(async () => {
      const t = document.getElementById('t') as HTMLElement & { tabs: unknown };
      t.tabs = [
        { id: 'a', label: 'Chart' },
        { id: 'b', label: 'Yarn' },
      ];
    });
    await page.getByRole('tab', { name: 'Chart' }).click();
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual(await events(page), ['tolva-tabs-change:{"tabId":"a"}', 'tolva-tabs-change:{"tabId":"b"}']);
    assert.equal(await page.locator('tolva-tab-panel[name="b"]').getAttribute('active'), '');
    assert.equal(await page.locator('tolva-tab-panel[name="a"]').getAttribute('aria-hidden'), 'true');

    for (const value of [100, 100, 50, 100]) {
      await page.evaluate(async (v) => {
        const p = document.getElementById('p') as HTMLElement & { value: number; updateComplete: Promise<unknown> };
        p.value = v;
        await p.updateComplete;
      }, value);
    }
    assert.deepEqual(await events(page), [
      'tolva-progress-complete:{"value":100}',
      'tolva-progress-complete:{"value":100}',
    ]);
    await page.close();
  });
});
