// The properties panel in the built page, for tests of its tabs: a tab opened by a click on its
// button in the strip, once its content is there.
import type { Page } from 'playwright-core';

export type PanelTab = 'charting' | 'operations' | 'tracker' | 'simulation' | 'info';

export async function showPanelTab(page: Page, tab: PanelTab): Promise<void> {
  await page.click(`tesk-properties-panel button[data-tab="${tab}"]`);
  await page.waitForSelector(tab === 'charting' ? 'tesk-panel-charting' : `tesk-panel-${tab}`);
}
