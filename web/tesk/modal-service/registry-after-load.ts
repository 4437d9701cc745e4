// The UI registry as a dialog's service sees it: a contribution of the dialog's element is
// mounted once the element is defined (at once when it already is), so the dialog never
// appears as an empty, un-upgraded element. A contribution taken back while its element is
// still loading is never mounted.
import type { UiContribution } from '../system-ui-registry/api.ts';
import type { ElementLoader } from './element-loader.ts';
import type { ModalUiRegistry } from './modal-service.ts';

export function registryAfterLoad(
  ui: ModalUiRegistry,
  loader: Pick<ElementLoader, 'isDefined' | 'ensureDefined'>,
  onLoadFailed: (error: unknown) => void,
): ModalUiRegistry {
  const waiting = new Set<UiContribution>();
  const mounted = new Set<UiContribution>();
  const mount = (contribution: UiContribution) => {
    mounted.add(contribution);
    ui.register(contribution);
  };
  return {
    register(contribution) {
      if (loader.isDefined) {
        mount(contribution);
        return;
      }
      waiting.add(contribution);
      loader.ensureDefined().then(
        () => {
          if (waiting.delete(contribution)) mount(contribution);
        },
        (error: unknown) => {
          if (waiting.delete(contribution)) onLoadFailed(error);
        },
      );
    },
    unregister(contribution) {
      if (waiting.delete(contribution)) return;
      if (mounted.delete(contribution)) ui.unregister(contribution);
    },
  };
}
