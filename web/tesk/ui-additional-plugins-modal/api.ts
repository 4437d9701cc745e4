// ADDITIONAL_PLUGINS_REGISTRY@1: extra tools that plug-ins announce (each opens a pane or runs
// a command), and UI_ADDITIONAL_PLUGINS_MODAL@1: the modal that lists them.
import { serviceToken } from '../kernel/service-token.ts';

export interface AdditionalPluginEntry {
  id: string;
  paneKey?: string;
  commandId?: string;
  icon: string;
  label: string;
  description: string;
  section?: string;
}

export interface AdditionalPluginsRegistry {
  // Returns the function that removes the entry again.
  register(entry: AdditionalPluginEntry): () => void;
  list(): AdditionalPluginEntry[];
  subscribe(listener: () => void): () => void;
}

export interface AdditionalPluginsModal {
  show(): void;
  hide(): void;
  toggle(): void;
  isVisible(): boolean;
}

export const ADDITIONAL_PLUGINS_REGISTRY = serviceToken<AdditionalPluginsRegistry>('ADDITIONAL_PLUGINS_REGISTRY@1');
export const UI_ADDITIONAL_PLUGINS_MODAL = serviceToken<AdditionalPluginsModal>('UI_ADDITIONAL_PLUGINS_MODAL@1');
