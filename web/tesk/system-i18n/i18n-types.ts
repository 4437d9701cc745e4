// The translation service's shape, shared by api.ts and the elements that read texts.
export type TranslationTable = Record<string, string>;
export type TranslationParams = Record<string, unknown>;

export interface I18nService {
  getLocale(): string;
  setLocale(code: string): void;
  getSupportedLocales(): readonly string[];
  subscribe(listener: () => void): () => void;
  registerCatalog(namespace: string, locale: string, table: TranslationTable): () => void;
  registerNamespace(namespace: string, tables: Record<string, TranslationTable>): () => void;
  setTextRewrites(pairs: ReadonlyArray<readonly [string, string]>): void;
  hasKey(key: string, locale?: string): boolean;
  t(key: string, params?: TranslationParams): string;
  tPlural(key: string, count: number, params?: TranslationParams): string;
  tSelect(key: string, selector: string, params?: TranslationParams): string;
  formatNumber(value: number, options?: Intl.NumberFormatOptions): string;
  formatDate(value: Date | number, options?: Intl.DateTimeFormatOptions): string;
}
