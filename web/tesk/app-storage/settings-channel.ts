// Tells the other open pages of the site which settings this page wrote, over a broadcast
// channel (a page does not receive its own messages).
import type { SettingsChangeAnnouncement, SettingsChannelLike } from './settings-backend.ts';

export const SETTINGS_CHANNEL_NAME = 'morvale-app-settings';

export interface BroadcastLike {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  removeEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
}

export interface SettingsChannelMessage {
  kind: 'settings-changes';
  changes: SettingsChangeAnnouncement[];
}

export function isSettingsChannelMessage(message: unknown): message is SettingsChannelMessage {
  if (typeof message !== 'object' || message === null) return false;
  const { kind, changes } = message as { kind?: unknown; changes?: unknown };
  return (
    kind === 'settings-changes' &&
    Array.isArray(changes) &&
    changes.every(
      (change) =>
        typeof change === 'object' &&
        change !== null &&
        typeof change.key === 'string' &&
        (typeof change.value === 'string' || change.value === null),
    )
  );
}

export class SettingsChannel implements SettingsChannelLike {
  constructor(private readonly channel: BroadcastLike = new BroadcastChannel(SETTINGS_CHANNEL_NAME)) {}

  post(changes: readonly SettingsChangeAnnouncement[]): void {
    const message: SettingsChannelMessage = {
      kind: 'settings-changes',
      changes: changes.map(({ key, value }) => ({ key, value })),
    };
    this.channel.postMessage(message);
  }

  listen(handler: (changes: readonly SettingsChangeAnnouncement[]) => void): () => void {
    const onMessage = (event: MessageEvent) => {
      if (!isSettingsChannelMessage(event.data)) {
        throw new Error(`Unexpected message on ${SETTINGS_CHANNEL_NAME}: ${JSON.stringify(event.data)}`);
      }
      handler(event.data.changes);
    };
    this.channel.addEventListener('message', onMessage);
    return () => this.channel.removeEventListener('message', onMessage);
  }
}
