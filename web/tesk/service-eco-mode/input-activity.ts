// The input topics that count as user activity. The input manager publishes them; they are
// named here by the same names (a topic is its name) until its api.ts exists to import.
import { topic, type Topic } from '../system-events/api.ts';

export const ACTIVITY_TOPICS: readonly Topic<unknown>[] = Object.freeze(
  [
    'input:pointer:down',
    'input:pointer:move',
    'input:pointer:up',
    'input:pointer:cancel',
    'input:drag:start',
    'input:drag:move',
    'input:drag:end',
    'input:drag:cancel',
    'input:wheel:scroll',
    'input:key:down',
    'input:key:up',
  ].map((name) => topic<unknown>(name)),
);

// Hovering without a pressed button is not activity.
export function isActivity(topicName: string, payload: unknown): boolean {
  if (topicName !== 'input:pointer:move') return true;
  const buttons = (payload as { buttons?: unknown; event?: { buttons?: unknown } } | null) ?? {};
  const pressed = buttons.buttons ?? buttons.event?.buttons;
  return typeof pressed === 'number' ? pressed !== 0 : true;
}
