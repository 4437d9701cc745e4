// Opens web addresses outside the app: through the shell's default opener on the desktop, in
// a new browser window otherwise.
import { isDesktopShell, type PageGlobal } from './page-data.ts';
import { nativeInvoke } from './shell-channel.ts';

type OpeningPage = PageGlobal & { open?: (url: string, target: string, features: string) => unknown };

export function openExternalUrl(url: string, page: OpeningPage = globalThis as OpeningPage): void {
  if (isDesktopShell(page)) {
    // The answer is neither awaited nor handled: the shell's opener reports its own failures.
    void nativeInvoke(page).then((invoke) => invoke('open_external_url', { url }));
    return;
  }
  page.open?.(url, '_blank', 'noopener,noreferrer');
}

export function openLinkExternally(event: Event, page: OpeningPage = globalThis as OpeningPage): void {
  const link = event.currentTarget as { tagName?: string; href?: string } | null;
  if (!link || link.tagName !== 'A' || typeof link.href !== 'string') {
    throw new Error('native-shell: openLinkExternally is for <a> elements');
  }
  event.preventDefault();
  openExternalUrl(link.href, page);
}
