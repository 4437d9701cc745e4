import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { ReactiveController, ReactiveControllerHost } from 'lit';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { I18nController, consumeOnce } from './i18n-element.ts';
import { I18nServiceImpl } from './i18n-service.ts';

test('the controller reads through the registry, redraws its host on a change of locale and lets go when disconnected', () => {
  const i18n = new I18nServiceImpl({
    appLocales: ['en', 'de'],
    locale: 'en',
    logger: { log: () => undefined, warn: () => undefined },
    root: null,
    settings: null,
  });
  i18n.registerNamespace('@test/a', { en: { 'a.hello': 'Hello {name}' }, de: { 'a.hello': 'Hallo {name}' } });
  let updates = 0;
  const controllers: ReactiveController[] = [];
  const host: ReactiveControllerHost = {
    addController: (controller) => void controllers.push(controller),
    removeController: () => undefined,
    requestUpdate: () => void updates++,
    updateComplete: Promise.resolve(true),
  };
  let registry: ServiceRegistry | null = null;
  const controller = new I18nController(host, () => registry);
  assert.equal(controllers[0], controller);
  assert.throws(() => controller.t('a.hello'), { message: 'I18nController: service registry not provided yet' });
  registry = { tryConsume: () => i18n } as unknown as ServiceRegistry;
  controller.hostConnected();
  assert.equal(controller.t('a.hello', { name: 'Ana' }), 'Hello Ana');
  assert.equal(controller.require(), i18n);
  const before = updates;
  i18n.setLocale('de');
  assert.equal(updates, before + 1);
  assert.equal(controller.t('a.hello', { name: 'Ana' }), 'Hallo Ana');
  controller.hostDisconnected();
  i18n.setLocale('en');
  assert.equal(updates, before + 1, 'no redraw after disconnecting');
});

test('consumeOnce keeps a service it was handed, looks one up once otherwise, and names the token without a registry', () => {
  const token = { id: 'TESK_START_MODAL@1' } as const;
  let lookups = 0;
  const registry = {
    consume: () => {
      lookups++;
      return 'service';
    },
  } as unknown as ServiceRegistry;
  let held: string | null = null;
  held = consumeOnce(registry, held, token);
  held = consumeOnce(registry, held, token);
  assert.equal(held, 'service');
  assert.equal(lookups, 1);
  assert.throws(() => consumeOnce(undefined, null, token), {
    message: 'i18n-aware-element.consumeOnce: missing registry for TESK_START_MODAL@1',
  });
  assert.equal(consumeOnce(undefined, 'kept', token), 'kept');
});
