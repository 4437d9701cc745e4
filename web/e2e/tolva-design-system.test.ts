// The design system in Chromium: the root sheet in both modes, the element base, overlays,
// the dismiss stack, the focus trap, the toggle and every icon.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'esbuild';
import type { Page } from 'playwright-core';
import {
  launchBrowser,
  recordConsole,
  repoRoot,
  serveFolder,
  type LaunchedBrowser,
  type ServedFolder,
} from './harness.ts';

let folder: string;
let server: ServedFolder;
let chrome: LaunchedBrowser;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'tolva-page-'));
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
      '<body><button id="outside">outside</button><script type="module" src="fixture.js"></script></body></html>',
  );
  server = await serveFolder(folder);
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await server?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function openPage(): Promise<{ page: Page; console: string[] }> {
  const page = await chrome.browser.newPage({ viewport: { width: 800, height: 600 } });
  const lines = recordConsole(page);
  // tsx names the functions these tests hand to the page through a helper of its own.
  await page.addInitScript('globalThis.__name = (fn) => fn;');
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction(() => window.tolva !== undefined);
  return { page, console: lines };
}

// A theme on the page's document with the design system registered and the static sheets in.
async function withTheme(page: Page, stored: string | null): Promise<void> {
  await page.evaluate((mode) => {
    const theme = window.tolva.createTolvaTheme(document);
    window.tolva.registerTolva({ theme });
    theme.installZIndexSheet();
    theme.installRootTokenSheet();
    theme.bootstrapFromStoredMode(mode, 'light');
    (window as unknown as { theme: typeof theme }).theme = theme;
  }, stored);
}

const rootValues = (page: Page, names: string[]) =>
  page.evaluate((list) => {
    const style = getComputedStyle(document.documentElement);
    return Object.fromEntries(list.map((name) => [name, style.getPropertyValue(name).trim()]));
  }, names);

describe('root sheet', () => {
  test('starts in the stored mode, switches in place and honours --mod- values', async () => {
    const { page, console } = await openPage();
    await withTheme(page, null);
    const names = [
      '--tolva-control-default-bg',
      '--tolva-button-action-hover-bg',
      '--tolva-button-secondary-hover-bg',
      '--tolva-surface-primary-shadow',
      '--tolva-element-text-color',
      '--tolva-icon-md',
      '--z-modal',
      '--tolva-space-4-5',
      '--tolva-inline-sign',
    ];
    assert.deepEqual(await rootValues(page, names), {
      '--tolva-control-default-bg': '#ffffff',
      '--tolva-button-action-hover-bg': 'rgba(243, 244, 246, 0.15)',
      '--tolva-button-secondary-hover-bg': 'rgb(244, 245, 247)',
      '--tolva-surface-primary-shadow': '0px 8px 16px -4px rgba(0, 0, 0, 0.25)',
      '--tolva-element-text-color': '#111827',
      '--tolva-icon-md': '20px',
      '--z-modal': '400',
      '--tolva-space-4-5': '18px',
      '--tolva-inline-sign': '1',
    });
    const sheetsBefore = await page.evaluate(() => document.adoptedStyleSheets.length);

    await page.evaluate(() =>
      (window as unknown as { theme: { setThemeMode(m: string): void } }).theme.setThemeMode('dark'),
    );
    assert.deepEqual(await rootValues(page, names.slice(0, 5)), {
      '--tolva-control-default-bg': '#111827',
      '--tolva-button-action-hover-bg': 'rgba(31, 41, 55, 0.15)',
      '--tolva-button-secondary-hover-bg': 'rgb(49, 58, 71)',
      '--tolva-surface-primary-shadow': '0px 8px 16px -4px rgba(0, 0, 0, 0.25)',
      '--tolva-element-text-color': '#f9fafb',
    });
    assert.equal(
      await page.evaluate(() => document.adoptedStyleSheets.length),
      sheetsBefore,
      'the root sheet is replaced in place',
    );

    await page.evaluate(() => {
      document.documentElement.style.setProperty('--mod-tolva-control-default-bg', 'rgb(1, 2, 3)');
      document.documentElement.dir = 'rtl';
    });
    assert.deepEqual(
      await rootValues(page, ['--tolva-control-default-bg', '--tolva-inline-sign', '--tolva-logical-rotation']),
      {
        '--tolva-control-default-bg': 'rgb(1, 2, 3)',
        '--tolva-inline-sign': '-1',
        '--tolva-logical-rotation': 'matrix(-1, 0, 0, 1, 0, 0)',
      },
    );
    assert.deepEqual(console, []);
    await page.close();
  });

  test('a stored "dark" starts dark; a raw override that would break out is refused and the sheet keeps working', async () => {
    const { page } = await openPage();
    await withTheme(page, 'dark');
    const result = await page.evaluate(() => {
      const theme = (window as unknown as { theme: InstanceType<typeof window.tolva.TolvaTheme> }).theme;
      const refused = theme.overrides.applyRawOverride('tolva-icon', 'md', '1px; } body { display: none');
      const accepted = theme.overrides.applyRawOverride('tolva-icon', 'md', '28px');
      theme.regenerateTheme();
      return { refused, accepted, mode: theme.getThemeMode(), body: getComputedStyle(document.body).display };
    });
    assert.equal(result.mode, 'dark');
    assert.equal(result.refused.success, false);
    assert.deepEqual(result.accepted, { success: true });
    assert.equal(result.body, 'block');
    assert.deepEqual(await rootValues(page, ['--tolva-icon-md', '--tolva-control-default-bg']), {
      '--tolva-icon-md': '28px',
      '--tolva-control-default-bg': '#111827',
    });
    await page.close();
  });
  test('tables registered one after another, replaced, or after a semantic override give the variables of the whole sheet', async () => {
    const { page, console } = await openPage();
    await withTheme(page, 'light');
    // Every variable the whole sheet text declares, against what the page computes for it.
    const mismatches = () =>
      page.evaluate(() => {
        const theme = (window as unknown as { theme: InstanceType<typeof window.tolva.TolvaTheme> }).theme;
        const style = getComputedStyle(document.documentElement);
        // The last declaration of a name wins; a value naming another variable is left out.
        const declared = new Map<string, string>();
        for (const line of theme.rootSheetText().split('\n')) {
          const match = /^ {2}(--[\w-]+): var\(--mod-[\w-]+, (.*)\);$/.exec(line);
          if (match) declared.set(match[1]!, match[2]!);
        }
        const wrong: string[] = [];
        let count = 0;
        for (const [name, value] of declared) {
          if (value.includes('var(')) continue;
          count++;
          const shown = style.getPropertyValue(name).trim();
          if (shown !== value) wrong.push(`${name}: ${shown} instead of ${value}`);
        }
        return { count, wrong };
      });
    const steps = await page.evaluate(() => {
      const { tolva } = window;
      const theme = (window as unknown as { theme: InstanceType<typeof tolva.TolvaTheme> }).theme;
      const value = (name: string) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
      theme.registerStructureTokens('probe-a', { ink: tolva.text('primary'), gap: tolva.spacing('sm') });
      theme.registerStructureTokens('probe-b', { ink: tolva.text('primary') });
      const added = [value('--probe-a-ink'), value('--probe-a-gap'), value('--probe-b-ink')];
      theme.registerStructureTokens('probe-a', { ink: tolva.text('accent') });
      const replaced = [value('--probe-a-ink'), value('--probe-a-gap'), value('--probe-b-ink')];
      theme.setSemanticOverride('light', 'text.primary', '#123456');
      theme.registerStructureTokens('probe-c', { ink: tolva.text('primary') });
      const overridden = [value('--probe-b-ink'), value('--probe-c-ink')];
      return { added, replaced, overridden };
    });
    assert.deepEqual(steps.added, ['#111827', '8px', '#111827']);
    assert.deepEqual(steps.replaced, ['#2563eb', '', '#111827'], 'a replaced table drops the keys it no longer has');
    assert.deepEqual(
      steps.overridden,
      ['#123456', '#123456'],
      'a new semantic value reaches the tables registered before',
    );
    const { count, wrong } = await mismatches();
    assert.ok(count > 300, `the sheet declares ${count} variables`);
    assert.deepEqual(wrong, []);
    await page.evaluate(() =>
      (window as unknown as { theme: { setThemeMode(m: string): void } }).theme.setThemeMode('dark'),
    );
    assert.deepEqual((await mismatches()).wrong, [], 'a mode switch rewrites every table');
    assert.deepEqual(console, []);
    await page.close();
  });
});

describe('element base', () => {
  test('shadow root, class, composed events, CSS properties and no-shadow', async () => {
    const { page } = await openPage();
    await withTheme(page, 'light');
    const found = await page.evaluate(async () => {
      const plain = document.createElement('fixture-empty') as InstanceType<typeof window.tolva.TolvaElement>;
      const bare = document.createElement('fixture-empty') as InstanceType<typeof window.tolva.TolvaElement>;
      bare.setAttribute('no-shadow', '');
      document.body.append(plain, bare);
      await plain.updateComplete;
      await bare.updateComplete;
      const heard: unknown[] = [];
      document.addEventListener('tolva-fixture-ping', (e) => heard.push((e as CustomEvent).detail));
      const inner = plain.shadowRoot!.querySelector('p')!;
      const sent = plain.emitEvent('tolva-fixture-ping', { from: 'host' });
      inner.dispatchEvent(
        new CustomEvent('tolva-fixture-ping', { bubbles: true, composed: true, detail: { from: 'inner' } }),
      );
      plain.setCSSProperty('--fixture-gap', ' 7px ');
      return {
        shadow: plain.shadowRoot?.mode,
        delegates: plain.shadowRoot?.delegatesFocus,
        classed: plain.classList.contains('fixture-empty'),
        sent,
        heard,
        gap: plain.getCSSProperty('--fixture-gap'),
        missing: plain.getCSSProperty('--fixture-none', 'fallback'),
        font: getComputedStyle(plain).fontSize,
        bareShadow: bare.shadowRoot === null,
        bareChild: bare.querySelector('p')?.textContent,
        bareFont: getComputedStyle(bare.querySelector('p')!).fontSize,
      };
    });
    assert.deepEqual(found, {
      shadow: 'open',
      delegates: true,
      classed: true,
      sent: true,
      heard: [{ from: 'host' }, { from: 'inner' }],
      gap: '7px',
      missing: 'fallback',
      font: '13px',
      bareShadow: true,
      bareChild: 'Nothing to focus here.',
      bareFont: '16px',
    });
    await page.close();
  });

  test('the focus trap keeps Tab inside and gives focus back; without focusable content it does nothing', async () => {
    const { page } = await openPage();
    await page.evaluate(async () => {
      const trap = document.createElement('fixture-trap') as InstanceType<typeof window.tolva.TolvaElement>;
      trap.id = 'trap';
      const empty = document.createElement('fixture-empty') as InstanceType<typeof window.tolva.TolvaElement>;
      empty.id = 'empty';
      document.body.append(trap, empty);
      await trap.updateComplete;
      await empty.updateComplete;
    });
    const focused = () =>
      page.evaluate(() => {
        const active = document.activeElement;
        return active?.shadowRoot?.activeElement?.id ?? active?.id ?? '';
      });

    await page.focus('#outside');
    await page.evaluate(() =>
      (document.getElementById('empty') as InstanceType<typeof window.tolva.TolvaElement>).trapFocus(),
    );
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.equal(await focused(), 'outside', 'an element without focusable content moves no focus');

    await page.evaluate(() =>
      (document.getElementById('trap') as InstanceType<typeof window.tolva.TolvaElement>).trapFocus(),
    );
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.equal(await focused(), 'a');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'c');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'a', 'Tab on the last wraps to the first');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'c', 'Shift+Tab on the first wraps to the last');

    await page.evaluate(() =>
      (document.getElementById('trap') as InstanceType<typeof window.tolva.TolvaElement>).releaseFocus(),
    );
    assert.equal(await focused(), 'outside');
    await page.close();
  });
});

describe('overlays', () => {
  test('an outside press dismisses only the top layer; presses inside dismiss nothing', async () => {
    const { page } = await openPage();
    await page.evaluate(() => {
      const dismissed: string[] = [];
      const box = (id: string, left: number) => {
        const el = document.createElement('div');
        el.id = id;
        el.style.cssText = `position:fixed;left:${left}px;top:200px;width:100px;height:100px;background:#ccc`;
        document.body.append(el);
        return el;
      };
      const popover = box('popover', 100);
      const dropdown = box('dropdown', 300);
      const removers = [popover, dropdown].map((el) =>
        window.tolva.pushDismissLayer({
          contains: (path) => path.includes(el),
          onDismiss: () => {
            dismissed.push(el.id);
            removers[el.id === 'popover' ? 0 : 1]!();
          },
        }),
      );
      (window as unknown as { dismissed: string[] }).dismissed = dismissed;
    });
    const dismissed = () => page.evaluate(() => [...(window as unknown as { dismissed: string[] }).dismissed]);
    const stackSize = () => page.evaluate(() => window.tolva.dismissStackOf(window).size);

    await page.mouse.click(350, 250); // inside the top layer
    assert.deepEqual(await dismissed(), []);
    await page.mouse.click(150, 250); // inside the lower layer only: outside the top one
    assert.deepEqual(await dismissed(), ['dropdown']);
    await page.mouse.click(700, 500);
    assert.deepEqual(await dismissed(), ['dropdown', 'popover']);
    assert.equal(await stackSize(), 0);
    await page.mouse.click(700, 500);
    assert.deepEqual(await dismissed(), ['dropdown', 'popover']);
    await page.close();
  });

  test('a portal is a body-level fixed layer that carries the overlay attribute and the host variables', async () => {
    const { page } = await openPage();
    const found = await page.evaluate(() => {
      const host = document.createElement('div');
      host.style.setProperty('--tolva-select-width', '120px');
      host.style.setProperty('--other-width', '9px');
      document.body.append(host);
      const portal = new window.tolva.OverlayPortal({
        host,
        rootClassName: 'portal-root',
        contentClassName: 'portal-content',
        resolveZIndex: () => 300,
      });
      const beforeContains = portal.contains([host]);
      const content = portal.ensureContent();
      const again = portal.ensureContent();
      portal.setPosition(10.6, 20.2);
      portal.setContentWidth(-5);
      portal.syncHostCssVars('--tolva-select');
      const root = content.parentElement!;
      const style = getComputedStyle(root);
      const result = {
        beforeContains,
        same: content === again,
        inBody: root.parentElement === document.body,
        attribute: root.hasAttribute('data-pv-overlay-root'),
        className: root.className,
        position: style.position,
        pointer: style.pointerEvents,
        contentPointer: getComputedStyle(content).pointerEvents,
        zIndex: style.zIndex,
        left: root.style.left,
        top: root.style.top,
        width: content.style.width,
        copied: root.style.getPropertyValue('--tolva-select-width').trim(),
        notCopied: root.style.getPropertyValue('--other-width'),
        containsRoot: portal.contains([content, root]),
        containsOther: portal.contains([document.body]),
      };
      portal.destroy();
      return { ...result, removed: !document.querySelector('.portal-root') };
    });
    assert.deepEqual(found, {
      beforeContains: false,
      same: true,
      inBody: true,
      attribute: true,
      className: 'portal-root',
      position: 'fixed',
      pointer: 'none',
      contentPointer: 'auto',
      zIndex: '300',
      left: '11px',
      top: '20px',
      width: '0px',
      copied: '120px',
      notCopied: '',
      containsRoot: true,
      containsOther: false,
      removed: true,
    });
    await page.close();
  });
});

describe('tolva-toggle', () => {
  test('flips on click and keys with both events; disabled it ignores both and sends nothing', async () => {
    const { page } = await openPage();
    await withTheme(page, 'light');
    await page.evaluate(async () => {
      window.tolva.defineTolvaToggle();
      const events: string[] = [];
      for (const id of ['live', 'off']) {
        const toggle = document.createElement('tolva-toggle');
        toggle.id = id;
        toggle.label = `Toggle ${id}`;
        toggle.disabled = id === 'off';
        toggle.addEventListener('tolva-toggle-change', (e) =>
          events.push(`${id}:${(e as CustomEvent).detail.toggled}`),
        );
        toggle.addEventListener('change', () => events.push(`${id}:change`));
        document.body.append(toggle);
        await toggle.updateComplete;
      }
      (window as unknown as { events: string[] }).events = events;
    });
    const state = () =>
      page.evaluate(() => ({
        events: [...(window as unknown as { events: string[] }).events],
        live: document.querySelector('#live')!.hasAttribute('toggled'),
        off: document.querySelector('#off')!.hasAttribute('toggled'),
      }));

    await page.click('#live');
    assert.deepEqual(await state(), { events: ['live:true', 'live:change'], live: true, off: false });
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    assert.deepEqual((await state()).events, [
      'live:true',
      'live:change',
      'live:false',
      'live:change',
      'live:true',
      'live:change',
    ]);

    await page.click('#off', { force: true });
    await page.evaluate(() =>
      (document.querySelector('#off')!.shadowRoot!.querySelector('input') as HTMLInputElement).focus(),
    );
    await page.keyboard.press('Space');
    const after = await state();
    assert.equal(after.off, false);
    assert.equal(after.events.filter((e) => e.startsWith('off')).length, 0);
    await page.close();
  });
});

describe('tolva-icon', () => {
  test('every icon name renders its SVG painted in the icon colour; backgrounds stay transparent in every colour', async () => {
    const { page, console } = await openPage();
    await withTheme(page, 'light');
    const problems = await page.evaluate(async () => {
      const out: string[] = [];
      const grid = document.createElement('div');
      document.body.append(grid);
      for (const color of ['primary', 'accent', 'negative'] as const) {
        for (const name of window.tolva.ICON_NAMES) {
          const icon = document.createElement('tolva-icon');
          icon.icon = name;
          icon.label = name;
          icon.color = color;
          grid.append(icon);
          await icon.updateComplete;
          const span = icon.shadowRoot!.querySelector('span[role="img"]');
          const svg = span?.querySelector('svg');
          if (!svg) {
            out.push(`${name}: no svg`);
            continue;
          }
          if (span!.getAttribute('aria-label') !== name) out.push(`${name}: label`);
          const box = svg.getBoundingClientRect();
          if (box.width !== 20 || box.height !== 20) out.push(`${name}: ${box.width}x${box.height}`);
          const shapes = Array.from(svg.querySelectorAll('path, circle, rect'));
          if (shapes.length === 0) out.push(`${name}: no shapes`);
          const ink = getComputedStyle(icon).color;
          for (const shape of shapes) {
            const style = getComputedStyle(shape);
            if (shape.getAttribute('d') === 'M0 0h24v24H0z') {
              if (style.fill !== 'none' || style.stroke !== 'none') out.push(`${name} (${color}): background painted`);
              continue;
            }
            const painted = style.fill !== 'none' ? style.fill : style.stroke;
            if (painted !== ink) out.push(`${name} (${color}): painted ${painted}, not ${ink}`);
          }
          icon.remove();
        }
      }
      return out;
    });
    assert.deepEqual(problems, []);
    assert.deepEqual(console, []);
    await page.close();
  });

  test('sizes, colours and the host variables that win over them', async () => {
    const { page } = await openPage();
    await withTheme(page, 'light');
    const found = await page.evaluate(async () => {
      const make = async (attrs: Record<string, string>, parentStyle = '') => {
        const parent = document.createElement('div');
        parent.style.cssText = parentStyle;
        const icon = document.createElement('tolva-icon');
        for (const [k, v] of Object.entries(attrs)) icon.setAttribute(k, v);
        parent.append(icon);
        document.body.append(parent);
        await icon.updateComplete;
        const svg = icon.shadowRoot!.querySelector('svg')!;
        const box = svg.getBoundingClientRect();
        return `${box.width}x${box.height} ${getComputedStyle(svg).color}`;
      };
      return {
        md: await make({ icon: 'close' }),
        sm: await make({ icon: 'close', size: 'sm' }),
        xl: await make({ icon: 'close', size: 'xl', color: 'accent' }),
        negative: await make({ icon: 'error', color: 'negative' }),
        hostSize: await make({ icon: 'close' }, '--tolva-icon-size: 20px'),
        hostSizeLg: await make({ icon: 'close', size: 'lg' }, '--tolva-icon-size: 20px'),
        hostColor: await make({ icon: 'close', color: 'accent' }, '--tolva-icon-color: rgb(10, 20, 30)'),
      };
    });
    assert.deepEqual(found, {
      md: '20x20 rgb(17, 24, 39)',
      sm: '16x16 rgb(17, 24, 39)',
      xl: '32x32 rgb(37, 99, 235)',
      negative: '20x20 rgb(220, 38, 38)',
      hostSize: '20x20 rgb(17, 24, 39)',
      hostSizeLg: '24x24 rgb(17, 24, 39)',
      hostColor: '20x20 rgb(10, 20, 30)',
    });
    await page.close();
  });

  test('the design system uses no variable that no sheet defines', async () => {
    const { page } = await openPage();
    await withTheme(page, 'light');
    const report = await page.evaluate(async () => {
      const theme = (window as unknown as { theme: InstanceType<typeof window.tolva.TolvaTheme> }).theme;
      theme.registerStructureTokens(window.tolva.pvTolvaToggleStyles.pluginId, window.tolva.pvTolvaToggleStyles.styles);
      window.tolva.defineTolvaToggle();
      const icon = document.createElement('tolva-icon');
      icon.icon = 'settings';
      const toggle = document.createElement('tolva-toggle');
      const trap = document.createElement('fixture-trap') as InstanceType<typeof window.tolva.TolvaElement>;
      document.body.append(icon, toggle, trap);
      await Promise.all([icon.updateComplete, toggle.updateComplete, trap.updateComplete]);
      return theme.auditTheme();
    });
    assert.deepEqual(report.unknown, []);
    assert.ok(report.totalReferences > 20);
    assert.ok(report.emittedTokens > 300);
    await page.close();
  });

  test('an unknown name fails the render with the icon message; markup-like names find nothing', async () => {
    const { page } = await openPage();
    await withTheme(page, 'light');
    const errors = await page.evaluate(async () => {
      const out: string[] = [];
      for (const name of ['no_such_icon', '<img src=x onerror=alert(1)>', '__proto__']) {
        const icon = document.createElement('tolva-icon');
        document.body.append(icon);
        await icon.updateComplete;
        icon.icon = name;
        try {
          await icon.updateComplete;
          out.push(`${name}: rendered`);
        } catch (error) {
          out.push((error as Error).message);
        }
        if (icon.shadowRoot!.querySelector('img, svg')) out.push(`${name}: left markup`);
      }
      return out;
    });
    assert.deepEqual(errors, [
      '[@tolva/ui-component-core-library/tolva-icon] Icon with name "no_such_icon" not found.',
      '[@tolva/ui-component-core-library/tolva-icon] Icon with name "<img src=x onerror=alert(1)>" not found.',
      '[@tolva/ui-component-core-library/tolva-icon] Icon with name "__proto__" not found.',
    ]);
    await page.close();
  });
});
