// Every dialog of the editor in both themes, captured as a person sees it: the page behind never
// reads through a dialog's card (the card is compared with a capture over a blanked page),
// every text of the dialog stands out from what it sits on (computed colours, at least 3:1),
// and the body keeps the content padding from the card's edges. The pictures go to
// build/tour/ for a person to look at.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync, writeFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { launchBrowser, repoRoot, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { expectDialogs, frame, openApp } from './modal-page.ts';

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

const PICTURES = join(repoRoot, 'build', 'tour');

// Each dialog as the editor opens it, and what it shows once settled.
const DIALOGS: { tag: string; open: string; ready?: string }[] = [
  { tag: 'tesk-save-modal', open: "__service('TESK_SAVE_MODAL@1').show()" },
  { tag: 'tesk-reset-modal', open: "__service('TESK_RESET_MODAL@1').show()" },
  { tag: 'tesk-feedback-modal', open: "__service('TESK_FEEDBACK_MODAL@1').show()" },
  {
    tag: 'tesk-export-modal',
    open: "__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.exportModal', 'pdf')",
    ready: '.pdf-page',
  },
  { tag: 'tesk-instructions-modal', open: "__service('TESK_INSTRUCTIONS_MODAL@1').show()" },
  { tag: 'tesk-import-modal', open: "__service('TESK_IMPORT_MODAL@1').show()" },
  { tag: 'tesk-color-catalog-modal', open: "__service('TESK_COLOR_CATALOG_MODAL@1').show()" },
  { tag: 'tesk-pattern-library-modal', open: "__service('TESK_PATTERN_LIBRARY_MODAL@1').show()" },
];

/** The card of a dialog's tolva-modal, in page pixels. */
function cardBox(page: Page, tag: string) {
  return page.evaluate((tag) => {
    const tolva = (globalThis as any).__tolvaModalOf(tag) as Element;
    const card = tolva.shadowRoot!.querySelector('.card')!;
    const r = card.getBoundingClientRect();
    return {
      x: Math.ceil(r.x) + 2,
      y: Math.ceil(r.y) + 2,
      width: Math.floor(r.width) - 4,
      height: Math.floor(r.height) - 4,
    };
  }, tag);
}

/** Hides (or shows again) everything of the page but the dialog. */
function blankPage(page: Page, tag: string, blank: boolean) {
  return page.evaluate(
    ([tag, blank]) => {
      const root = document.querySelector('tesk-app')!.shadowRoot!;
      for (const child of root.children)
        if (child.localName !== tag && child instanceof HTMLElement) child.style.visibility = blank ? 'hidden' : '';
    },
    [tag, blank] as const,
  );
}

/** Pixels whose colour differs by more than `tolerance` in a channel, decoded by the browser. */
async function differingPixels(page: Page, a: Buffer, b: Buffer, tolerance = 16): Promise<number> {
  return page.evaluate(
    async ([a, b, tolerance]) => {
      const decode = async (base64: string) => {
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(bitmap, 0, 0);
        return ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      };
      const [pa, pb] = [await decode(a), await decode(b)];
      let count = 0;
      for (let i = 0; i < pa.length; i += 4) {
        if (
          Math.abs(pa[i]! - pb[i]!) > tolerance ||
          Math.abs(pa[i + 1]! - pb[i + 1]!) > tolerance ||
          Math.abs(pa[i + 2]! - pb[i + 2]!) > tolerance
        )
          count++;
      }
      return count;
    },
    [a.toString('base64'), b.toString('base64'), tolerance] as const,
  );
}

/** Texts of the dialog whose computed colour stands out from its background by less than 3:1. */
function lowContrastTexts(page: Page, tag: string) {
  return page.evaluate((tag) => {
    const parse = (text: string): [number, number, number, number] | null => {
      const m = /rgba?\(([\d.]+)[ ,]+([\d.]+)[ ,]+([\d.]+)(?:[ ,/]+([\d.]+))?\)/.exec(text);
      return m ? [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] : null;
    };
    const over = (top: number[], alpha: number, bottom: number[]) =>
      top.map((c, i) => c * alpha + bottom[i]! * (1 - alpha));
    const luminance = (rgb: number[]) => {
      const [r, g, b] = rgb.map((c) => {
        const s = c / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
    };
    const ratio = (a: number[], b: number[]) => {
      const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (l1! + 0.05) / (l2! + 0.05);
    };
    const parentOf = (node: Node): Element | null =>
      node.parentElement ?? ((node.parentNode as ShadowRoot | null)?.host as Element | undefined) ?? null;
    const dialog = document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag)!;
    const tolva = (globalThis as any).__tolvaModalOf(tag) as Element;
    const card = tolva.shadowRoot!.querySelector('.card')!;
    const cardBg = parse(getComputedStyle(card).backgroundColor)!;
    const failures: string[] = [];
    const visit = (root: Node) => {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      for (let node: Node | null = walker.currentNode; node; node = walker.nextNode()) {
        if (node instanceof Element) {
          if (node.shadowRoot) visit(node.shadowRoot);
          if (node instanceof HTMLSlotElement) continue;
          continue;
        }
        const text = node.textContent?.trim() ?? '';
        const element = parentOf(node);
        if (!text || !element) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const box = range.getBoundingClientRect();
        if (box.width === 0 || box.height === 0) continue;
        // Disabled controls are exempt, as in the usual contrast rules.
        if (element.closest('[disabled]') || (element.getRootNode() as ShadowRoot).host?.hasAttribute?.('disabled'))
          continue;
        const style = getComputedStyle(element);
        if (style.visibility === 'hidden') continue;
        let color = parse(style.color)!;
        let alpha = color[3];
        // Opacity of every ancestor up to the card, and the first background that is painted.
        let background: number[] | null = null;
        let backgroundAlpha = 1;
        for (let e: Element | null = element; e && e !== card; e = parentOf(e)) {
          const s = getComputedStyle(e);
          alpha *= Number(s.opacity);
          if (background === null) {
            const bg = parse(s.backgroundColor);
            if (bg && bg[3] > 0) {
              background = bg.slice(0, 3);
              backgroundAlpha = bg[3];
            }
          }
        }
        const base = cardBg.slice(0, 3);
        const under = background === null ? base : over(background, backgroundAlpha, base);
        const seen = over(color.slice(0, 3), alpha, under);
        const contrast = ratio(seen, under);
        if (contrast < 3) failures.push(`"${text.slice(0, 40)}" ${contrast.toFixed(2)}:1 (${style.color})`);
      }
    };
    visit(dialog.shadowRoot ?? dialog);
    return failures;
  }, tag);
}

/** Content of the dialog closer to the card's inline edges than the padding. */
function unpaddedContent(page: Page, tag: string) {
  return page.evaluate((tag) => {
    const dialog = document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag)!;
    const tolva = (globalThis as any).__tolvaModalOf(tag) as Element;
    const card = tolva.shadowRoot!.querySelector('.card')!.getBoundingClientRect();
    const body = tolva.shadowRoot!.querySelector('.body')!;
    const padding = parseFloat(getComputedStyle(body).paddingLeft);
    const slot = tolva.shadowRoot!.querySelector('slot')!;
    const close: string[] = [];
    for (const element of slot.assignedElements()) {
      const r = element.getBoundingClientRect();
      if (r.width === 0) continue;
      if (r.left - card.left < 12 || card.right - r.right < 12) close.push(`${element.localName}.${element.className}`);
    }
    return { padding, close };
  }, tag);
}

for (const theme of ['light', 'dark'] as const) {
  test(`every dialog in the ${theme} theme: an opaque card, readable texts, a padded body`, async () => {
    mkdirSync(PICTURES, { recursive: true });
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
    try {
      await openApp(page, served.origin);
      // The dialog's tolva-modal, however deep in its element's shadow trees.
      await page.evaluate(`globalThis.__tolvaModalOf = (tag) => {
        const find = (root) => {
          const hit = root.querySelector('tolva-modal');
          if (hit) return hit;
          for (const element of root.querySelectorAll('*'))
            if (element.shadowRoot) { const inner = find(element.shadowRoot); if (inner) return inner; }
          return null;
        };
        const dialog = document.querySelector('tesk-app').shadowRoot.querySelector(tag);
        return find(dialog.shadowRoot ?? dialog) ?? find(dialog);
      }`);
      await page.evaluate(
        (t) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setTheme', t),
        theme,
      );
      // Text behind every dialog: a chart with a second yarn and the panel open.
      await page.evaluate(() => (globalThis as any).__chart().addYarn({ name: 'B', color: '#1e88e5' }));
      const problems: string[] = [];
      for (const { tag, open, ready } of DIALOGS) {
        await page.evaluate(`void globalThis.${open}`);
        await expectDialogs(page, [tag]);
        await page.locator(`${tag} tolva-modal[open]`).waitFor();
        if (ready) await page.locator(`${tag} ${ready}`).first().waitFor({ timeout: 30_000 });
        // The surface probe answers once per page, within a few frames.
        await page.waitForFunction(() => (window as any)[Symbol.for('tolva.backdrop-support')]?.settled === true);
        await page.waitForTimeout(300);
        await frame(page);
        const name = tag.replace(/^tesk-|-modal$/g, '');
        await page.screenshot({ path: join(PICTURES, `dialogs-${theme}-${name}.png`) });
        const clip = await cardBox(page, tag).catch((e) => {
          throw new Error(`${tag}: ${e.message}`);
        });
        const shown = await page.screenshot({ clip, animations: 'disabled' });
        await blankPage(page, tag, true);
        await frame(page);
        const alone = await page.screenshot({ clip, animations: 'disabled' });
        await blankPage(page, tag, false);
        const through = await differingPixels(page, shown, alone);
        if (through > clip.width * clip.height * 0.0005) {
          writeFileSync(join(PICTURES, `dialogs-${theme}-${name}-through.png`), new Uint8Array(shown));
          problems.push(`${tag}: ${through} pixels of the page read through the card`);
        }
        for (const failure of await lowContrastTexts(page, tag)) problems.push(`${tag}: ${failure}`);
        const padded = await unpaddedContent(page, tag);
        if (padded.padding < 12 || padded.close.length > 0)
          problems.push(`${tag}: body padding ${padded.padding} px, against the edge: ${padded.close.join(', ')}`);
        await page.keyboard.press('Escape');
        await expectDialogs(page, []);
      }
      const cost = await page.evaluate(() => (window as any)[Symbol.for('tolva.backdrop-support')].blurCostMs);
      console.log(`# blur cost on this renderer: ${cost === null ? 'not probed' : `${cost.toFixed(1)} ms a frame`}`);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });
}
