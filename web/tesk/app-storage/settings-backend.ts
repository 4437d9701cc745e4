// What the page's settings store needs from wherever the settings really live: the shell's
// settings file on the desktop, the browser database in a plain page.

// One change handed to a backend. `add` is present only for integer adds; `value` is then the
// total the page summed locally, which a backend that cannot add uses as a plain set.
export interface SettingsChangeRecord {
  key: string;
  value: string | null;
  add?: number;
}

export interface SettingsBackend {
  readAll(): Promise<Map<string, string>>;
  // Stores the changes in one go and answers, for every change with `add`, the total stored.
  write(changes: readonly SettingsChangeRecord[]): Promise<Map<string, number>>;
}

// The cross-page announcement of settings written by another page of the same site.
export interface SettingsChangeAnnouncement {
  key: string;
  value: string | null;
}

export interface SettingsChannelLike {
  post(changes: readonly SettingsChangeAnnouncement[]): void;
  listen(handler: (changes: readonly SettingsChangeAnnouncement[]) => void): () => void;
}

export const INTEGER_TEXT = /^[+-]?\d+$/;
