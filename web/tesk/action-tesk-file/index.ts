// The file commands plug-in: registers the commands and, in the desktop shell, opens the
// documents the operating system hands to the application (those waiting at start first, in
// order, then each later one). It starts listening only when the page is interactive: before
// start-up recovery has run, the lifecycle refuses every open.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import {
  fileNameFromPath,
  isDesktopShell,
  listenForOpenedFiles,
  openedFile,
  saveBlobAs,
  timestampedFileName,
} from '../native-shell/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { TELEMETRY, type TelemetrySource } from '../system-telemetry/api.ts';
import { DESIGN_COMMIT } from '../system-tesk-telemetry/api.ts';
import { TESK_DOCUMENT_LIFECYCLE, openSizeRefusal } from '../system-tesk-document-lifecycle/api.ts';
import { DIALOG_TOKENS } from './api.ts';
import { chooseFile } from './file-chooser.ts';
import { failedOpen, fileCommandDefs, SYSTEM_OPEN_SOURCE, type FileCommandDeps } from './file-commands.ts';

export default class FileCommandsPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private source: TelemetrySource | null = null;
  private unregister: (() => void) | null = null;
  private stopListening: (() => void) | null = null;
  private active = false;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const i18n = registry.consume(I18N);
    const events = registry.consume(EVENTS);
    const notifications = registry.consume(SERVICE_NOTIFICATIONS);
    const commands = registry.consume(SYSTEM_COMMANDS);
    const lifecycle = registry.consume(TESK_DOCUMENT_LIFECYCLE);
    const source = registry.consume(TELEMETRY).registerSource({
      pluginName: manifest.name,
      version: manifest.version,
      metadata: { description: 'Tesk file open failures', category: 'action', priority: 'high' },
    });
    this.source = source;
    const deps: FileCommandDeps = {
      lifecycle,
      saveBlob: (blob, name) => saveBlobAs(blob, name),
      fileName: () => timestampedFileName('tesk', 'tesk'),
      chooseFile: () => chooseFile(),
      dialog: (name) => registry.tryConsume(DIALOG_TOKENS[name]),
      publishDesignCommit: (reason) => events.publish(DESIGN_COMMIT, { reason }),
      notifyError: (message, duration) => notifications.error(message, { duration }),
      t: (key, params) => i18n.t(key, params),
      logger,
      reportOpenFailure: (error, context) => source.trackError(error, context),
    };
    this.unregister = commands.registerCommandDefs(fileCommandDefs(deps));
    this.active = true;
    if (isDesktopShell()) {
      const coordinator = registry.consume(SYSTEM_COORDINATOR);
      coordinator
        .awaitBarrier(Barrier.APP_INTERACTIVE)
        .then(() => {
          if (!this.active) return () => {};
          // A file is judged by its first bytes and its size as its parts come, and its bytes
          // are let go of at once when it is refused, before it would be made a File the web
          // engine holds until it is collected.
          return listenForOpenedFiles(
            (handed) => {
              const file = { source: SYSTEM_OPEN_SOURCE, fileName: fileNameFromPath(handed), fileSize: handed.size };
              const refusal = openSizeRefusal(handed.size, handed.head);
              if (refusal !== null) return failedOpen(deps, refusal, file);
              const opened = openedFile(handed);
              if (opened.ok) return commands.executeCommand('tesk.file.openFromSystem', opened.value);
              return failedOpen(deps, opened.error, file);
            },
            undefined,
            (error) => logger.error('Taking opened files failed:', error),
            (head, size) => openSizeRefusal(size, head) === null,
          );
        })
        .then((stop) => {
          if (this.active) this.stopListening = stop;
          else stop();
        })
        .catch((error) => logger.error('Listening for opened files failed:', error));
    }
    logger.log('activated');
  }

  deactivate(): void {
    this.active = false;
    this.stopListening?.();
    this.stopListening = null;
    this.unregister?.();
    this.unregister = null;
    if (this.source) this.context.registry.tryConsume(TELEMETRY)?.unregisterSource(this.source.sourceId);
    this.source = null;
    this.logger?.log('deactivated');
  }
}
