// The boot splash of the start page: its progress line follows the start-up plan, and it is
// removed once the application is interactive. start() only subscribes: the kernel reaches the
// first barrier after every activation, so nothing here may be awaited by activate().
import { Barrier, type Coordinator, type PlanProgress } from '../system-coordinator/api.ts';
import { STARTING_LABEL, STARTING_LABEL_KEY, STARTUP_STEPS } from '../service-startup-stages/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';

export const SPLASH_SELECTOR = '[data-tesk-startup-modal]';
export const PROGRESS_SELECTOR = '#tesk-startup-progress';

// Translates a label key; the English label when there is no translation.
export type LabelText = (key: string, english: string) => string;

const englishLabel: LabelText = (_key, english) => english;

export function stepLabel(step: string | undefined, text: LabelText = englishLabel): string {
  const known = STARTUP_STEPS.find((entry) => entry.id === step);
  return known ? text(known.labelKey, known.label) : text(STARTING_LABEL_KEY, STARTING_LABEL);
}

export function progressLine(progress: PlanProgress, text: LabelText = englishLabel): string {
  const label = stepLabel(progress.step, text);
  if (progress.total === 0) return text(STARTING_LABEL_KEY, STARTING_LABEL);
  const percent = Math.round((progress.done / progress.total) * 100);
  const step = progress.step === undefined ? '' : `: ${progress.step}`;
  return `${label} ${percent}% (${progress.done}/${progress.total}${step})`;
}

export interface BootSplashDeps {
  root: Pick<Document, 'querySelector'>;
  // Looked up when needed: the coordinator may be gone by the time the barrier fires.
  coordinator: () => Coordinator | null;
  logger: Pick<PluginLogger, 'log' | 'warn' | 'error'>;
  text?: LabelText;
}

export class BootSplash {
  private stopProgress: (() => void) | null = null;
  private stopped = false;

  constructor(private readonly deps: BootSplashDeps) {}

  start(): void {
    const splash = this.deps.root.querySelector(SPLASH_SELECTOR);
    if (!splash) {
      this.deps.logger.warn('no startup modal found in DOM, skipping');
      return;
    }
    const coordinator = this.deps.coordinator();
    if (!coordinator) return;
    const line = this.deps.root.querySelector(PROGRESS_SELECTOR);
    this.stopProgress = coordinator.onProgress((progress) => {
      if (line) line.textContent = progressLine(progress, this.deps.text);
    });
    void coordinator.awaitBarrier(Barrier.APP_INTERACTIVE).then(() => {
      if (this.stopped) return;
      try {
        this.dismiss(splash);
      } catch (error) {
        this.deps.logger.error('Failed to dismiss boot splash', error);
      }
    });
  }

  stop(): void {
    this.stopped = true;
    this.stopProgress?.();
    this.stopProgress = null;
  }

  private dismiss(splash: Element): void {
    this.stopProgress?.();
    this.stopProgress = null;
    splash.remove();
    const coordinator = this.deps.coordinator();
    if (!coordinator) throw new Error('System coordinator missing when dismissing boot splash');
    coordinator.reachBarrier(Barrier.BOOT_SPLASH_DISMISSED);
    this.deps.logger.log('Removed startup modal (boot splash dismissed)');
  }
}
