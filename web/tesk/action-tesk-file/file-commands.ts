// The file commands: save, open (given, chosen or handed over by the operating system), new
// chart, and the dialogs around them. Every open a user starts reports its failure as one
// notification and answers false; a failed save rejects and is shown as failed.
import { SaveInProgressError } from '../native-shell/api.ts';
import { argumentOf, type CommandDef } from '../system-command-registry/api.ts';
import { OperationTimeoutError } from '../system-coordinator/api.ts';
import { openFailureText, type TeskDocumentLifecycle } from '../system-tesk-document-lifecycle/api.ts';

// The telemetry source of the opens the operating system hands over.
export const SYSTEM_OPEN_SOURCE = 'tesk-open-system';

export type DialogName = 'save' | 'import' | 'export' | 'instructions' | 'reset';

export interface DialogService {
  show(arg?: unknown): unknown;
}

export const DIALOG_MISSING_TEXT: Readonly<Record<DialogName, string>> = Object.freeze({
  save: 'The save and load dialog is not available in this version.',
  import: 'The import dialog is not available in this version.',
  export: 'The chart export dialog is not available in this version.',
  instructions: 'The written instructions dialog is not available in this version.',
  reset: 'The reset confirmation dialog is not available in this version.',
});

export interface FileCommandDeps {
  lifecycle: Pick<TeskDocumentLifecycle, 'openFile' | 'saveDocument' | 'resetDocument'>;
  saveBlob(blob: Blob, fileName: string): Promise<void>;
  fileName(): string;
  chooseFile(): Promise<File | null>;
  dialog(name: DialogName): DialogService | null;
  publishDesignCommit(reason: string): void;
  notifyError(message: string, duration: number): void;
  t(key: string, params?: Record<string, string>): string;
  logger: { error(message: string, error?: unknown): void };
  reportOpenFailure(error: unknown, context: Record<string, unknown>): void;
}

function showDialog(deps: FileCommandDeps, name: DialogName, arg?: unknown): unknown {
  const dialog = deps.dialog(name);
  if (dialog === null) throw new Error(DIALOG_MISSING_TEXT[name]);
  return dialog.show(arg);
}

/** Reports an open that failed, or a file refused before it was opened: logged, counted and
 *  shown as one notification. Answers false, as a failed open does. */
export function failedOpen(
  deps: Pick<FileCommandDeps, 'logger' | 'reportOpenFailure' | 'notifyError' | 't'>,
  error: unknown,
  file: { source: string; fileName: string; fileSize: number },
): false {
  deps.logger.error('Open chart failed:', error);
  deps.reportOpenFailure(error, { ...file, timeout: error instanceof OperationTimeoutError });
  const { key, values } = openFailureText(error);
  deps.notifyError(deps.t(key, values), 6000);
  return false;
}

export async function guardedOpen(deps: FileCommandDeps, file: File, source: string): Promise<boolean> {
  try {
    await deps.lifecycle.openFile(file);
    return true;
  } catch (error) {
    return failedOpen(deps, error, { source, fileName: file.name, fileSize: file.size });
  }
}

async function save(deps: FileCommandDeps): Promise<void> {
  try {
    const blob = await deps.lifecycle.saveDocument();
    await deps.saveBlob(blob, deps.fileName());
  } catch (error) {
    if (error instanceof SaveInProgressError) {
      deps.notifyError(deps.t('tesk_file.save_in_progress'), 6000);
      throw error;
    }
    const reason = error instanceof Error ? error.message : String(error);
    deps.notifyError(deps.t('tesk_file.save_failed', { reason }), 6000);
    throw error;
  }
}

export function fileCommandDefs(deps: FileCommandDeps): CommandDef[] {
  const common = {
    category: 'File',
    categoryKey: 'action_tesk_file.category',
    history: 'none',
    alwaysEnabled: true,
  } as const;
  return [
    {
      ...common,
      id: 'tesk.file.save',
      title: 'Save Chart',
      titleKey: 'action_tesk_file.save.title',
      tooltip: 'Download the current chart as a .tesk file',
      tooltipKey: 'action_tesk_file.save.tooltip',
      handler: () => save(deps),
    },
    {
      ...common,
      id: 'tesk.file.open',
      title: 'Open Chart File',
      titleKey: 'action_tesk_file.open.title',
      tooltip: 'Open a selected .tesk file',
      tooltipKey: 'action_tesk_file.open.tooltip',
      tags: ['document-op'],
      argument: argumentOf.prompting(argumentOf.file, { kind: 'file', accept: '.tesk' }),
      handler: (file: Blob) => deps.lifecycle.openFile(file),
    },
    {
      ...common,
      id: 'tesk.file.openPicker',
      title: 'Open Chart File…',
      titleKey: 'action_tesk_file.open_picker.title',
      tooltip: 'Choose a .tesk file to open',
      tooltipKey: 'action_tesk_file.open_picker.tooltip',
      handler: async () => {
        const file = await deps.chooseFile();
        return file === null ? false : guardedOpen(deps, file, 'tesk-open');
      },
    },
    {
      ...common,
      id: 'tesk.file.openFromSystem',
      title: 'Open Chart File from the System',
      titleKey: 'action_tesk_file.open_from_system.title',
      tooltip: 'Open a .tesk file Finder or Explorer opened with the desktop app',
      tooltipKey: 'action_tesk_file.open_from_system.tooltip',
      argument: argumentOf.prompting(
        argumentOf.check<File>('a file', (value) => typeof File !== 'undefined' && value instanceof File),
        { kind: 'file', accept: '.tesk' },
      ),
      handler: (file: File) => guardedOpen(deps, file, SYSTEM_OPEN_SOURCE),
    },
    {
      ...common,
      id: 'tesk.file.saveModal',
      title: 'Chart File',
      titleKey: 'action_tesk_file.save_modal.title',
      tooltip: 'Open the save / load dialog',
      tooltipKey: 'action_tesk_file.save_modal.tooltip',
      icon: 'save',
      handler: () => showDialog(deps, 'save'),
    },
    {
      ...common,
      id: 'tesk.file.exportText',
      title: 'Export Instructions',
      titleKey: 'action_tesk_file.export_text.title',
      tooltip: 'Export the chart as written instructions',
      tooltipKey: 'action_tesk_file.export_text.tooltip',
      icon: 'text',
      tags: ['export'],
      handler: () => {
        deps.publishDesignCommit('exportText');
        return showDialog(deps, 'instructions');
      },
    },
    {
      ...common,
      id: 'tesk.file.importModal',
      title: 'Import Project',
      titleKey: 'action_tesk_file.import_modal.title',
      tooltip: 'Open the import dialog',
      tooltipKey: 'action_tesk_file.import_modal.tooltip',
      handler: () => showDialog(deps, 'import'),
    },
    {
      ...common,
      id: 'tesk.file.exportModal',
      title: 'Export Chart as Image',
      titleKey: 'action_tesk_file.export_modal.title',
      tooltip: 'Open the chart image / PDF export dialog',
      tooltipKey: 'action_tesk_file.export_modal.tooltip',
      icon: 'image',
      argument: argumentOf.optional(argumentOf.text('an export format')),
      handler: (format?: string) => {
        deps.publishDesignCommit('exportModal');
        return showDialog(deps, 'export', format);
      },
    },
    {
      ...common,
      id: 'tesk.chart.resetConfirm',
      title: 'Reset Chart…',
      titleKey: 'action_tesk_file.reset_confirm.title',
      tooltip: 'Clear the chart and start over',
      tooltipKey: 'action_tesk_file.reset_confirm.tooltip',
      icon: 'warning',
      handler: () => showDialog(deps, 'reset'),
    },
    {
      ...common,
      id: 'tesk.chart.reset',
      title: 'Reset Chart',
      titleKey: 'action_tesk_file.reset.title',
      tooltip: 'Clear the chart and start over',
      tooltipKey: 'action_tesk_file.reset.tooltip',
      tags: ['document-op'],
      handler: () => deps.lifecycle.resetDocument(),
    },
  ];
}
