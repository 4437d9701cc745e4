// The topic bus: publish calls the handlers of a topic synchronously, in subscription order,
// over the list as it stood when the publication began. A failing handler is logged and does
// not reach the publisher or the other handlers.
import type { EventBus, EventHandler } from './api.ts';

export class TopicBus implements EventBus {
  private readonly handlers = new Map<string, EventHandler[]>();

  constructor(private readonly out: Pick<Console, 'error'> = console) {}

  publish(topic: string, payload?: unknown): void {
    const list = this.handlers.get(topic);
    if (!list || list.length === 0) return;
    for (const handler of [...list]) {
      try {
        handler(payload);
      } catch (error) {
        this.out.error(`[EVENTS] handler error for ${topic}:`, error);
      }
    }
  }

  subscribe(topic: string, handler: EventHandler): () => void {
    const list = this.handlers.get(topic) ?? [];
    list.push(handler);
    this.handlers.set(topic, list);
    let subscribed = true;
    return () => {
      if (!subscribed) return;
      subscribed = false;
      const current = this.handlers.get(topic);
      const index = current?.indexOf(handler) ?? -1;
      if (index >= 0) current?.splice(index, 1);
      if (current && current.length === 0) this.handlers.delete(topic);
    };
  }
}
