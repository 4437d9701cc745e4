// The page data that the start page sets before any module runs, and the tests of which host
// the page runs in. In this build the desktop shell's page is "desktop-linux"; a page served
// to a plain browser has no `mobileTarget`.
import { buildSettings } from '../build-settings.ts';

export interface PageData {
  apiBaseUrl?: string;
  mobileTarget?: string;
}

export type PageGlobal = { __MORVALE_DATA__?: PageData; location?: { hostname: string } };

export function pageData(page: PageGlobal = globalThis as PageGlobal): PageData | undefined {
  return page.__MORVALE_DATA__;
}

function mobileTarget(page: PageGlobal): string | undefined {
  const target = pageData(page)?.mobileTarget;
  return typeof target === 'string' ? target : undefined;
}

export function isDesktopShell(page: PageGlobal = globalThis as PageGlobal): boolean {
  return mobileTarget(page)?.startsWith('desktop') ?? false;
}

// The desktop webviews have no WebGPU, so their pages simulate through the native plug-in.
export function isNativeSimTarget(page: PageGlobal = globalThis as PageGlobal): boolean {
  const target = mobileTarget(page);
  return target === 'desktop-macos' || target === 'desktop-linux';
}

// No mobile shell exists for this build; the test is kept so callers read the same either way.
export function isMobileShell(page: PageGlobal = globalThis as PageGlobal): boolean {
  const target = mobileTarget(page);
  return target !== undefined && (target.endsWith('-ios') || target.endsWith('-android'));
}

export function isDevHost(
  page: PageGlobal = globalThis as PageGlobal,
  devHost: string = buildSettings.devHost,
): boolean {
  if (mobileTarget(page) !== undefined) return false;
  const host = page.location?.hostname;
  return host === 'localhost' || host === '127.0.0.1' || (devHost !== '' && host === devHost);
}
