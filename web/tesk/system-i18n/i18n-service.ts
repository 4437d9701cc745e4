// The translation service behind I18N@1. Catalogs are namespace -> locale -> key -> text; a
// lookup searches the namespaces in registration order, so the plug-in registered first wins a
// key both define. Missing texts never stop the page: they give "[missing:<key>]" and a
// warning. Page thread only.
import type { PluginLogger } from '../system-logger/api.ts';
import { KNOWN_LOCALES, LOCALE_INFO, LOCALE_SETTING, type I18nService, type TranslationParams } from './api.ts';
import { NumberFormats, formatDate, interpolate, placeholderNumberOptions } from './formatting.ts';
import { FALLBACK_LOCALE } from './locales.ts';
import { type TranslationTable } from './i18n-types.ts';

// The page's root element as far as the language marks it.
export interface LanguageRoot {
  setAttribute(name: string, value: string): void;
  style: { setProperty(name: string, value: string): void; removeProperty(name: string): void };
}

export interface LocaleSettings {
  set(key: string, value: string): void;
}

// The system configuration keeps the document's language too; it is optional.
export interface LanguageHolder {
  getState(): { language?: unknown };
  setLanguage(code: string): void;
}

export interface I18nServiceOptions {
  appLocales: readonly string[];
  locale: string;
  logger: Pick<PluginLogger, 'log' | 'warn'>;
  root: LanguageRoot | null;
  settings: LocaleSettings | null;
  languageHolder?: () => LanguageHolder | null;
}

const localeInfo = new Map(LOCALE_INFO.map((info) => [info.code, info]));

// Marks the root element for the locale: lang, dir, and Korean word breaking.
export function markRoot(root: LanguageRoot, locale: string): void {
  root.setAttribute('lang', locale);
  root.setAttribute('dir', localeInfo.get(locale)?.dir ?? 'ltr');
  if (locale === 'ko') {
    root.style.setProperty('word-break', 'keep-all');
    root.style.setProperty('overflow-wrap', 'break-word');
  } else {
    root.style.removeProperty('word-break');
    root.style.removeProperty('overflow-wrap');
  }
}

// Checks the application's locale list: English first, no duplicates.
export function checkAppLocales(locales: readonly string[]): void {
  if (locales[0] !== FALLBACK_LOCALE)
    throw new Error(`system-i18n: an app's locales must start with "${FALLBACK_LOCALE}"`);
  if (new Set(locales).size !== locales.length)
    throw new Error(`system-i18n: duplicate app locale in ${locales.join(',')}`);
}

export class I18nServiceImpl implements I18nService {
  private locale: string;
  private readonly listeners = new Set<() => void>();
  // Insertion order of the outer map is the order of first registration.
  private readonly catalogs = new Map<string, Map<string, TranslationTable>>();
  private readonly pluralRules = new Map<string, Intl.PluralRules>();
  private rewrites: ReadonlyArray<readonly [string, string]> = [];
  private readonly numberFormats = new NumberFormats();

  constructor(private readonly options: I18nServiceOptions) {
    this.locale = options.locale;
    if (options.root) markRoot(options.root, this.locale);
  }

  getLocale(): string {
    return this.locale;
  }

  getSupportedLocales(): readonly string[] {
    return this.options.appLocales;
  }

  setLocale(code: string): void {
    const { appLocales } = this.options;
    if (!appLocales.includes(code)) {
      throw new Error(`system-i18n.setLocale: "${code}" is not one of this app's locales (${appLocales.join(',')})`);
    }
    if (code === this.locale) return;
    this.locale = code;
    this.options.languageHolder?.()?.setLanguage(code);
    this.options.settings?.set(LOCALE_SETTING, code);
    if (this.options.root) markRoot(this.options.root, code);
    this.notify();
    this.options.logger.log(`locale changed: ${code}`);
  }

  subscribe(listener: () => void): () => void {
    const entry = () => listener();
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  registerCatalog(namespace: string, locale: string, table: TranslationTable): () => void {
    if (namespace.trim() === '') throw new Error('system-i18n.registerCatalog: namespace must be non-empty');
    const tables = this.catalogs.get(namespace) ?? new Map<string, TranslationTable>();
    if (tables.has(locale)) {
      throw new Error(`system-i18n.registerCatalog: duplicate catalog for namespace "${namespace}" locale "${locale}"`);
    }
    const copy: TranslationTable = { ...table };
    tables.set(locale, copy);
    this.catalogs.set(namespace, tables);
    this.notifyIfShown(locale);
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      const current = this.catalogs.get(namespace);
      if (current?.get(locale) !== copy) return;
      current.delete(locale);
      if (current.size === 0) this.catalogs.delete(namespace);
      this.notifyIfShown(locale);
    };
  }

  registerNamespace(namespace: string, tables: Record<string, TranslationTable>): () => void {
    const removers: Array<() => void> = [];
    const removeAll = () => {
      for (const remove of removers.reverse()) remove();
      removers.length = 0;
    };
    try {
      for (const locale of KNOWN_LOCALES) {
        const table = tables[locale];
        if (table) removers.push(this.registerCatalog(namespace, locale, table));
      }
    } catch (error) {
      removeAll();
      throw error;
    }
    return removeAll;
  }

  setTextRewrites(pairs: ReadonlyArray<readonly [string, string]>): void {
    for (const [from, to] of pairs) {
      if (from.trim() === '' || to.trim() === '') {
        throw new Error('system-i18n.setTextRewrites: from and to must be non-empty');
      }
    }
    this.rewrites = pairs.map(([from, to]) => [from, to] as const);
    this.notify();
  }

  hasKey(key: string, locale: string = this.locale): boolean {
    return Boolean(this.lookup(key, locale));
  }

  t(key: string, params?: TranslationParams): string {
    const text =
      this.lookup(key, this.locale) ?? (this.locale !== FALLBACK_LOCALE ? this.lookupFallback(key) : undefined);
    if (!text) {
      this.options.logger.warn(`system-i18n: missing key "${key}" for locale "${this.locale}"`);
      return `[missing:${key}]`;
    }
    return this.finish(text, params);
  }

  tPlural(key: string, count: number, params?: TranslationParams): string {
    const category = this.pluralCategory(this.locale, count);
    let text = this.lookup(`${key}.${category}`, this.locale) ?? this.lookup(`${key}.other`, this.locale);
    if (text === undefined && this.locale !== FALLBACK_LOCALE) {
      const english = this.pluralCategory(FALLBACK_LOCALE, count);
      text = this.lookupFallback(`${key}.${english}`) ?? this.lookupFallback(`${key}.other`);
    }
    if (!text) {
      this.options.logger.warn(
        `system-i18n: missing plural key "${key}" for locale "${this.locale}" (category="${category}")`,
      );
      return `[missing:${key}.${category}]`;
    }
    return this.finish(text, { ...params, count });
  }

  tSelect(key: string, selector: string, params?: TranslationParams): string {
    const chosen = selector.trim();
    if (chosen === '') throw new Error(`system-i18n.tSelect: selector must be non-empty for "${key}"`);
    const text =
      this.lookup(`${key}.${chosen}`, this.locale) ??
      this.lookup(`${key}.other`, this.locale) ??
      this.lookupFallback(`${key}.${chosen}`) ??
      this.lookupFallback(`${key}.other`);
    if (!text) {
      this.options.logger.warn(
        `system-i18n: missing select key "${key}" for locale "${this.locale}" (selector="${chosen}")`,
      );
      return `[missing:${key}.${chosen}]`;
    }
    return this.finish(text, { ...params, selector: chosen });
  }

  formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
    return this.numberFormats.format(this.locale, value, options);
  }

  formatDate(value: Date | number, options?: Intl.DateTimeFormatOptions): string {
    return formatDate(this.locale, value, options);
  }

  // The text of the first namespace that holds the key in that locale; an empty text is
  // returned as found, and its caller treats it as missing (English is then not tried).
  private lookup(key: string, locale: string): string | undefined {
    for (const tables of this.catalogs.values()) {
      const text = tables.get(locale)?.[key];
      if (text !== undefined) return text;
    }
    return undefined;
  }

  private lookupFallback(key: string): string | undefined {
    return this.lookup(key, FALLBACK_LOCALE);
  }

  private pluralCategory(locale: string, count: number): Intl.LDMLPluralRule {
    let rules = this.pluralRules.get(locale);
    if (!rules) {
      rules = new Intl.PluralRules(locale);
      this.pluralRules.set(locale, rules);
    }
    return rules.select(count);
  }

  private finish(text: string, params: TranslationParams | undefined): string {
    let result = interpolate(text, params, (value) => this.formatNumber(value, placeholderNumberOptions(value)));
    for (const [from, to] of this.rewrites) result = result.split(from).join(to);
    return result;
  }

  // A table changes what the page shows only in the language shown or in English, its
  // fallback; a language fetched ahead of a switch redraws nothing (the switch will).
  private notifyIfShown(locale: string): void {
    if (locale === this.locale || locale === FALLBACK_LOCALE) this.notify();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
