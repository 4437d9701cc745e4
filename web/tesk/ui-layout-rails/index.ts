// Defines the rails element (always mounted as an overlay) and hands it the pane drags: each
// ui:pane:drag-* topic becomes a rails-drag-* event on the element, with the topic's payload.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS, type Topic } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import {
  UI_PANE_DRAG_END,
  UI_PANE_DRAG_START,
  UI_PANE_DRAGGING,
  UI_REGISTRY,
  type PaneGeometry,
} from '../system-ui-registry/api.ts';
import { RAILS_TAG, defineUiLayoutRails } from './rails-element.ts';

const FORWARDED: ReadonlyArray<[Topic<PaneGeometry>, string]> = [
  [UI_PANE_DRAG_START, 'rails-drag-start'],
  [UI_PANE_DRAGGING, 'rails-dragging'],
  [UI_PANE_DRAG_END, 'rails-drag-end'],
];

export default class UiLayoutRailsPlugin implements Plugin {
  private unsubscribers: Array<() => void> = [];
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    defineUiLayoutRails();
    const events = registry.consume(EVENTS);
    this.unsubscribers = FORWARDED.map(([topic, name]) =>
      events.subscribe(topic, (payload) => {
        const rails = registry.tryConsume(UI_REGISTRY)?.getComponentInstance(RAILS_TAG);
        rails?.dispatchEvent(new CustomEvent(name, { detail: payload, bubbles: false }));
      }),
    );
    this.logger.log('activated');
  }

  deactivate(): void {
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    this.logger?.log('deactivated');
  }
}
