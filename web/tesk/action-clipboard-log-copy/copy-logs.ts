// Copies the formatted log text to the clipboard; without the clipboard interface, or when it
// refuses, through a temporary off-screen text area and the document's copy command.
import type { PluginLogger } from '../system-logger/api.ts';

export interface CopyEnvironment {
  clipboard: { writeText(text: string): Promise<void> } | undefined;
  document: Document;
}

export async function copyLogs(text: string, env: CopyEnvironment, logger: PluginLogger): Promise<void> {
  if (text.trim() === '') {
    logger.log('No logs available to copy');
    return;
  }
  if (!env.clipboard) {
    logger.warn('Clipboard API not available');
    copyThroughTextArea(text, env.document, logger);
    return;
  }
  try {
    await env.clipboard.writeText(text);
    logger.log('Application logs copied to clipboard');
  } catch (error) {
    logger.error('Failed to copy logs to clipboard', error);
    copyThroughTextArea(text, env.document, logger);
  }
}

function copyThroughTextArea(text: string, document: Document, logger: PluginLogger): void {
  const area = document.createElement('textarea');
  area.value = text;
  area.style.position = 'fixed';
  area.style.left = '-999999px';
  area.style.top = '-999999px';
  document.body.append(area);
  try {
    area.focus();
    area.select();
    // The only copy path left when the clipboard interface is missing or refuses.
    if (document.execCommand('copy')) logger.log('Application logs copied to clipboard (fallback method)');
    else logger.error('Failed to copy logs using fallback method');
  } catch (error) {
    logger.error('Fallback copy method failed', error);
  } finally {
    area.remove();
  }
}
