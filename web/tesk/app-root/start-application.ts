// The page's start code, run by the main bundle once the settings are installed: build the
// kernel over the bundle list, start it, then mount the
// root element. When anything of that fails, the boot splash shows the failure on its status
// line instead of spinning on.
import { appSettings } from '../app-storage/api.ts';
import type { KernelConfig, PluginBundle } from '../kernel/manifest.ts';
import { PluginKernel } from '../kernel/plugin-kernel.ts';
import { kernelStartErrorText, showStartError } from '../native-shell/api.ts';
import { LOCALE_SETTING, initialLocale, pageLocaleTables } from '../system-i18n/api.ts';
import { tolvaThemeOf } from '../../tolva/tokens/index.ts';
import { defineTeskApp, type TeskApp } from './tesk-app.ts';

export const APPLICATION_LOCALES = Object.freeze([
  'en',
  'de',
  'fr',
  'es',
  'ko',
  'ja',
  'sv',
  'zh-Hans',
  'zh-Hant',
  'ru',
  'it',
  'tr',
  'pt-PT',
  'ar',
  'vi',
]);

// `config` adds to the kernel configuration (a page with floating panes names its viewport
// element there).
export async function startApplication(
  bundleList: readonly PluginBundle[],
  page: Window = window,
  config: Omit<KernelConfig, 'locales'> = {},
): Promise<PluginKernel | null> {
  try {
    // The stored mode applies before anything renders, so the first frame is drawn in it. This
    // is the page's one theme: the design system's plug-in registers its tables with it, and
    // the theme engine plug-in takes it over once it exists.
    const theme = tolvaThemeOf(page.document);
    theme.bootstrapFromStoredMode(appSettings(page).get('tesk-canvas-theme'), 'light');
    console.log('Starting Tesk Application...');
    console.log(`Loading ${bundleList.length} plugins`);
    await preloadStartLocale(page, bundleList);
    const kernel = new PluginKernel(bundleList, { ...config, locales: [...APPLICATION_LOCALES] });
    page.performance.mark('kernel start');
    await kernel.start();
    page.performance.mark('kernel started');
    defineTeskApp(page.customElements);
    const root = page.document.createElement('tesk-app') as TeskApp;
    root.registry = kernel;
    page.document.body.append(root);
    page.performance.mark('app mounted');
    page.addEventListener('beforeunload', () => {
      void kernel.shutdown().catch(() => undefined);
    });
    console.log('%c[kernel] Tesk application startup complete.', 'color: #e8863a; font-weight: bold');
    return kernel;
  } catch (error) {
    console.error('Failed to initialize Tesk kernel:', error);
    showStartError(page.document, kernelStartErrorText(error));
    return null;
  }
}

/** Fetches the texts of the language the page starts in (nothing for English) into the
 *  manifests, so the kernel registers them with each plug-in. Without them the page still
 *  starts, its texts in English. */
async function preloadStartLocale(page: Window, bundleList: readonly PluginBundle[]): Promise<void> {
  const code = initialLocale([appSettings(page).get(LOCALE_SETTING)], page.navigator, APPLICATION_LOCALES);
  if (code === 'en') return;
  try {
    await pageLocaleTables.preload(
      code,
      bundleList.map((bundle) => bundle.manifest),
    );
  } catch (error) {
    console.warn(`[i18n] ${error instanceof Error ? error.message : String(error)} The page shows English texts.`);
  }
}
