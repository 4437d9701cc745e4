// The design system's plug-in: loading this module defines the design system's tags;
// activation registers the design system with the page's one theme (its style tables, the
// layer and root token sheets) and offers the dialog service.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import {
  DialogService,
  registerTolva,
  setTolvaElementTexts,
  tolvaThemeOf,
  defineTolvaToggle,
} from '../../tolva/index.ts';
import { I18N } from '../system-i18n/api.ts';
import { DIALOG_SERVICE, type DialogServiceApi } from './api.ts';

export { manifest } from './manifest.ts';
export { TolvaElement } from '../../tolva/index.ts';

export default class TolvaCoreComponentsPlugin implements Plugin {
  private m_service: DialogService | undefined;
  private m_stopTexts: (() => void) | undefined;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    // The page activates this plug-in once: register the design system with the page's one
    // theme and install the sheets the elements read (the dialogs' --z-modal, the root token
    // scale) before anything asks for a dialog.
    const theme = tolvaThemeOf(document);
    registerTolva({ theme });
    defineTolvaToggle();
    theme.installZIndexSheet();
    theme.installRootTokenSheet();
    this.followLanguage();
    this.context.registry.provide(DIALOG_SERVICE, (): DialogServiceApi => {
      const service = (this.m_service ??= DialogService.getInstance(document));
      return {
        prompt: (options) => service.prompt(options),
        confirm: (options) => service.confirm(options),
        alert: (options) => service.alert(options),
        showCustomDialog: (content, options) => service.showCustomDialog(content, options),
        closeAll: () => service.closeAll(),
      };
    });
  }

  /** The elements' own texts in the page's language, again at each change of it. */
  private followLanguage(): void {
    const i18n = this.context.registry.tryConsume(I18N);
    if (i18n === null) return;
    let shown = '';
    const give = () => {
      const texts = {
        closeDialog: i18n.t('tolva.close_dialog'),
        selectLabel: i18n.t('tolva.select_label'),
        selectPlaceholder: i18n.t('tolva.select_placeholder'),
        optionsLabel: i18n.t('tolva.options_label'),
        searchPlaceholder: i18n.t('tolva.search_placeholder'),
      };
      const key = JSON.stringify(texts);
      if (key === shown) return;
      shown = key;
      setTolvaElementTexts(texts);
    };
    give();
    this.m_stopTexts = i18n.subscribe(give);
  }

  deactivate(): void {
    this.m_stopTexts?.();
    this.m_stopTexts = undefined;
    setTolvaElementTexts({});
    this.context.registry.unprovide(DIALOG_SERVICE);
    this.m_service?.closeAll();
  }
}
