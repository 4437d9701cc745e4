import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { EventBus } from '../system-events/api.ts';
import { UiRegistryImpl } from '../system-ui-registry/ui-registry.ts';
import { ModalService, ParameterizedModalService } from './api.ts';
import { ElementLoader, type ModalElements } from './element-loader.ts';
import { registryAfterLoad } from './registry-after-load.ts';

// A custom element registry of its own (the test runs outside a page), recording the order of
// definitions.
class Elements {
  readonly defined: string[] = [];
  private readonly table = new Map<string, CustomElementConstructor>();
  get(tag: string) {
    return this.table.get(tag);
  }
  define(tag: string, constructor: CustomElementConstructor) {
    if (this.table.has(tag)) throw new Error(`${tag} defined twice`);
    this.table.set(tag, constructor);
    this.defined.push(tag);
  }
}

class Dialog {}
class Part {}

/** The real UI registry behind a dialog whose element code arrives when `arrive` is called. */
function lazyDialog(tag: string) {
  const ui = new UiRegistryImpl({
    events: { publish: () => {}, subscribe: () => () => {} } as unknown as EventBus,
    warn: (m) => assert.fail(m),
    paneStyles: () => '',
  });
  const elements = new Elements();
  const styles: string[] = [];
  const failures: unknown[] = [];
  let imports = 0;
  let settle: { resolve(m: ModalElements): void; reject(e: unknown): void } | null = null;
  const loader = new ElementLoader(
    tag,
    () => {
      imports++;
      return new Promise<ModalElements>((resolve, reject) => (settle = { resolve, reject }));
    },
    (table) => styles.push(`${table.pluginId}: ${elements.defined.length} defined`),
    elements as unknown as CustomElementRegistry,
  );
  const modalUi = registryAfterLoad(ui, loader, (error) => failures.push(error));
  const mounted = () => ui.getContributionsFor('foreground-layer').map((c) => c.componentAttributes ?? c.componentTag);
  const arrive = async () => {
    settle!.resolve({
      element: Dialog as unknown as CustomElementConstructor,
      parts: { 'dialog-part': Part as unknown as CustomElementConstructor },
      styles: { pluginId: tag, styles: {} },
    });
    await loader.ensureDefined();
  };
  const fail = async (error: Error) => {
    settle!.reject(error);
    await loader.ensureDefined().catch(() => undefined);
  };
  return { modalUi, mounted, arrive, fail, elements, styles, failures, imports: () => imports };
}

test('a dialog shown before its code arrives is mounted once it is defined, after its parts and styles', async () => {
  const d = lazyDialog('tesk-save-modal');
  const modal = new ModalService(d.modalUi, 'tesk-save-modal', 991);
  modal.show();
  modal.show();
  assert.equal(modal.isVisible, true);
  assert.deepEqual(d.mounted(), [], 'nothing is mounted before the element is defined');
  await d.arrive();
  assert.deepEqual(d.mounted(), ['tesk-save-modal']);
  assert.deepEqual(d.elements.defined, ['dialog-part', 'tesk-save-modal']);
  assert.deepEqual(d.styles, ['tesk-save-modal: 0 defined']);
  assert.equal(d.imports(), 1);

  // Once defined, showing mounts at once and hiding unmounts, without another import.
  modal.hide();
  assert.deepEqual(d.mounted(), []);
  modal.show();
  assert.deepEqual(d.mounted(), ['tesk-save-modal']);
  assert.equal(d.imports(), 1);
});

test('a dialog hidden or replaced while its code loads mounts only what is still shown', async () => {
  const plain = lazyDialog('tesk-reset-modal');
  const reset = new ModalService(plain.modalUi, 'tesk-reset-modal', 994);
  reset.show();
  reset.hide();
  await plain.arrive();
  assert.deepEqual(plain.mounted(), []);
  assert.equal(reset.isVisible, false);

  const valued = lazyDialog('tesk-export-modal');
  const exports = new ParameterizedModalService(valued.modalUi, 'tesk-export-modal', 992, 'format', 'png');
  exports.show('png');
  exports.show('pdf');
  await valued.arrive();
  assert.deepEqual(valued.mounted(), [{ format: 'pdf' }]);
  assert.equal(valued.imports(), 1);
});

test('code that fails to load mounts nothing, reports once, and the next show imports it again', async () => {
  const d = lazyDialog('tesk-import-modal');
  const modal = new ModalService(d.modalUi, 'tesk-import-modal', 993);
  modal.show();
  await d.fail(new Error('the chunk could not be fetched'));
  assert.deepEqual(d.mounted(), []);
  assert.deepEqual(
    d.failures.map((e) => (e as Error).message),
    ['the chunk could not be fetched'],
  );
  modal.hide(); // what the plug-in does on a failure: nothing was mounted, so nothing to remove
  modal.show();
  assert.equal(d.imports(), 2);
  await d.arrive();
  assert.deepEqual(d.mounted(), ['tesk-import-modal']);
});
