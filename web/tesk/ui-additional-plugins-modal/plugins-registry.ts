// The announced entries, kept in registration order, and their grouping for the modal.
import type { AdditionalPluginEntry, AdditionalPluginsRegistry } from './api.ts';

export class AdditionalPluginsRegistryImpl implements AdditionalPluginsRegistry {
  private entries: AdditionalPluginEntry[] = [];
  private readonly listeners = new Set<() => void>();

  register(entry: AdditionalPluginEntry): () => void {
    if (!entry?.id || (!entry.paneKey && !entry.commandId))
      throw new Error('Invalid plugin entry: must have paneKey or commandId');
    if (this.entries.some((existing) => existing.id === entry.id)) throw new Error(`Duplicate plugin id: ${entry.id}`);
    const copy = { ...entry };
    this.entries = [...this.entries, copy];
    this.notify();
    return () => {
      if (!this.entries.includes(copy)) return;
      this.entries = this.entries.filter((existing) => existing !== copy);
      this.notify();
    };
  }

  list(): AdditionalPluginEntry[] {
    return [...this.entries];
  }

  subscribe(listener: () => void): () => void {
    const entry = () => listener();
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export interface EntryGroup {
  // Null for the entries without a section; the modal names that group.
  section: string | null;
  entries: AdditionalPluginEntry[];
}

// Entries without a section come first as one group; the others follow by section, in the
// order each section first occurs.
export function groupEntries(entries: readonly AdditionalPluginEntry[]): EntryGroup[] {
  const groups: EntryGroup[] = [];
  const unsectioned = entries.filter((entry) => !entry.section);
  if (unsectioned.length > 0) groups.push({ section: null, entries: unsectioned });
  for (const entry of entries) {
    if (!entry.section) continue;
    const group = groups.find((candidate) => candidate.section === entry.section);
    if (group) group.entries.push(entry);
    else groups.push({ section: entry.section, entries: [entry] });
  }
  return groups;
}
