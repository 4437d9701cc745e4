// The topic bus: publish calls the handlers of a topic synchronously, in subscription order,
// over the list as it stood when the publication began. A failing handler is logged and does
// not reach the publisher or the other handlers.
import type { EventBus, EventHandler, Topic } from './api.ts';

export class TopicBus implements EventBus {
  // Keyed by the topic's name; each handler was subscribed with its topic's payload type.
  private readonly handlers = new Map<string, EventHandler<never>[]>();

  constructor(private readonly out: Pick<Console, 'error'> = console) {}

  publish<Payload>(topic: Topic<Payload>, payload: Payload): void {
    const list = this.handlers.get(topic.name) as EventHandler<Payload>[] | undefined;
    if (!list || list.length === 0) return;
    for (const handler of [...list]) {
      try {
        handler(payload);
      } catch (error) {
        this.out.error(`[EVENTS] handler error for ${topic.name}:`, error);
      }
    }
  }

  subscribe<Payload>(topic: Topic<Payload>, handler: EventHandler<Payload>): () => void {
    const list = this.handlers.get(topic.name) ?? [];
    list.push(handler);
    this.handlers.set(topic.name, list);
    let subscribed = true;
    return () => {
      if (!subscribed) return;
      subscribed = false;
      const current = this.handlers.get(topic.name);
      const index = current?.indexOf(handler) ?? -1;
      if (index >= 0) current?.splice(index, 1);
      if (current && current.length === 0) this.handlers.delete(topic.name);
    };
  }
}
