// Shows why the page cannot start, in place of the boot splash's status line (or, without a
// splash, as an alert paragraph). The splash's spinner and progress line go, so nothing
// suggests the start is still under way.
import { buildSettings, type BuildSettings } from '../build-settings.ts';

const STATUS_STYLE = 'white-space: normal; overflow: visible; text-overflow: clip; max-width: 36rem;';
const ALERT_STYLE =
  'position: fixed; inset: 40% 1rem auto; margin: 0 auto; max-width: 36rem; padding: 1rem; font: 15px/1.5 system-ui, sans-serif; color: #f2f2f2; background: #1c1c1c; border-radius: 8px; text-align: center;';

function pleaseReload(supportEmail: string): string {
  return supportEmail === '' ? 'Reload the page.' : `Reload the page; if this keeps happening, email ${supportEmail}.`;
}

export function settingsStartErrorText(settings: Readonly<BuildSettings> = buildSettings): string {
  return `${settings.pageTitle} could not load your settings, so it cannot start. ${pleaseReload(settings.supportEmail)}`;
}

export function kernelStartErrorText(error: unknown, settings: Readonly<BuildSettings> = buildSettings): string {
  const reason = error instanceof Error ? error.message : String(error);
  return `${settings.pageTitle} could not start (${reason}). ${pleaseReload(settings.supportEmail)}`;
}

export function showStartError(document: Document, text: string): void {
  const status = document.querySelector<HTMLElement>('[id$="-startup-status"]');
  if (status) {
    status.textContent = text;
    status.setAttribute('style', STATUS_STYLE);
    for (const busy of document.querySelectorAll<HTMLElement>(
      '[id$="-startup-progress"], [class$="-startup-spinner"]',
    )) {
      busy.hidden = true;
    }
    return;
  }
  const alert = document.createElement('p');
  alert.setAttribute('role', 'alert');
  alert.setAttribute('style', ALERT_STYLE);
  alert.textContent = text;
  document.body.append(alert);
}
