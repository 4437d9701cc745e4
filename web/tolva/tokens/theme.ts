// One page's style state: the registered tables, the mode, the semantic and style overrides,
// and the root sheet they generate. The page makes one at start and hands it to whoever
// registers tables or switches the mode.
import { auditRules, collectAuditInput, type AuditReport } from './audit.ts';
import { unsafeStyleValueReason } from './css-value-safety.ts';
import {
  compoundDeclarations,
  registeredDeclarations,
  resolveTable,
  rootSheetText,
  type Declaration,
  type ResolvedTable,
} from './generator.ts';
import { StyleOverrideStore } from './override-store.ts';
import { isObject } from './primitives.ts';
import { resolveEntry, type ResolutionStep, type ResolvedStyle } from './resolver.ts';
import { SemanticOverrides } from './semantic-overrides.ts';
import type { SemanticTokens, ThemeMode } from './semantics.ts';
import { rootTokenSheetText, zIndexSheetText } from './static-sheets.ts';
import type { StyleTable } from './values.ts';

interface RegisteredTable {
  pluginId: string;
  styles: StyleTable;
  resolved: ResolvedTable;
  // A regeneration's resolution, kept only once every table resolved.
  resolvedNext?: ResolvedTable;
}

interface GeneratedSheet {
  semantics: SemanticTokens;
  compound: string;
  // Each table's rule, by plug-in id, in registration order.
  tables: Array<[string, string]>;
}

export interface TolvaThemeOptions {
  // The document whose root sheet this theme writes; none in Node, where only tables resolve.
  document?: Document;
}

export class TolvaTheme {
  // The style override store (the override language's answers); the theme engine installs
  // its resolver hook.
  readonly overrides: StyleOverrideStore;
  private readonly m_document: Document | undefined;
  private readonly m_tables = new Map<string, RegisteredTable>();
  private readonly m_semanticOverrides = new SemanticOverrides();
  private m_mode: ThemeMode = 'dark';
  private m_initialised = false;
  private m_rootSheet: CSSStyleSheet | undefined;
  // What the root sheet was last written from: the semantics, and each table's rule in order
  // (after the compound variables' rule).
  private m_sheetSemantics: SemanticTokens | undefined;
  private m_sheetTables: string[] = [];
  private readonly m_installedSheets = new Set<'z-index' | 'root-tokens'>();

  constructor(options: TolvaThemeOptions = {}) {
    this.m_document = options.document;
    this.overrides = new StyleOverrideStore(options.document?.location?.origin);
  }

  // ---- tables -------------------------------------------------------------------------

  // Checks the table by resolving it first, so a table that cannot resolve is refused whole
  // and leaves the registry as it was. A replaced table keeps its place in the sheet.
  // While the semantics are those the sheet was written with, only this table's rule is
  // parsed again: the start registers dozens of tables one by one.
  registerStructureTokens(pluginId: string, styles: StyleTable): void {
    const semantics = this.getSemantics(this.m_mode);
    const resolved = resolveTable(styles, semantics);
    this.m_tables.set(pluginId, { pluginId, styles, resolved });
    if (!this.m_document) return;
    this.m_initialised = true;
    if (this.m_rootSheet && semantics === this.m_sheetSemantics && this.writeTableRule(pluginId, resolved)) return;
    this.writeRootSheet(this.generate(this.m_mode));
  }

  getResolvedStyles(pluginId: string): ResolvedTable | undefined {
    return this.m_tables.get(pluginId)?.resolved;
  }

  getStyleDefinition(pluginId: string): StyleTable | undefined {
    return this.m_tables.get(pluginId)?.styles;
  }

  getRegisteredPluginIds(): string[] {
    return [...this.m_tables.keys()];
  }

  getResolutionChain(key: string, value: unknown, mode: ThemeMode = 'dark'): ResolutionStep[] {
    return resolveEntry(key, value, this.getSemantics(mode)).chain;
  }

  resolveStyleValue(
    key: string,
    value: unknown,
    mode: ThemeMode = 'dark',
  ): Pick<ResolvedStyle, 'css' | 'additionalCSS'> {
    const { css, additionalCSS } = resolveEntry(key, value, this.getSemantics(mode));
    return additionalCSS ? { css, additionalCSS } : { css };
  }

  resolveStyleMap(styles: StyleTable, mode: ThemeMode = 'dark'): ResolvedTable {
    return resolveTable(styles, this.getSemantics(mode));
  }

  // The override language's resolver hook: a value in the mode current at call time.
  readonly resolveInCurrentMode = (key: string, descriptor: unknown) =>
    this.resolveStyleValue(key, descriptor, this.m_mode);

  // ---- the root sheet -----------------------------------------------------------------

  // The sheet text for the current state, re-resolving every table.
  rootSheetText(): string {
    const { compound, tables } = this.declarations(this.m_mode);
    for (const table of this.m_tables.values()) delete table.resolvedNext;
    return rootSheetText([...compound, ...[...tables.values()].flat()]);
  }

  regenerateTheme(): void {
    if (!this.m_initialised) return;
    this.writeRootSheet(this.generate(this.m_mode));
  }

  reResolveAllStyles(): void {
    this.regenerateTheme();
  }

  installZIndexSheet(): void {
    this.installOnce('z-index', zIndexSheetText());
  }

  installRootTokenSheet(): void {
    this.installOnce('root-tokens', rootTokenSheetText());
  }

  auditTheme(): AuditReport {
    if (!this.m_document) return { unknown: [], totalReferences: 0, emittedTokens: 0 };
    return auditRules(collectAuditInput(this.m_document));
  }

  // ---- mode -----------------------------------------------------------------------------

  initTheme(mode: ThemeMode = 'dark'): void {
    checkMode(mode);
    const text = this.generate(mode);
    this.m_mode = mode;
    this.m_initialised = true;
    this.writeRootSheet(text);
  }

  // stored: the setting's text, or null when there is none.
  bootstrapFromStoredMode(stored: string | null, fallback: ThemeMode): void {
    if (stored !== null && stored !== 'light' && stored !== 'dark') {
      throw new Error(`The stored theme is ${JSON.stringify(stored)}; it can only be "light" or "dark"`);
    }
    this.initTheme(stored ?? fallback);
  }

  setThemeMode(mode: ThemeMode): void {
    checkMode(mode);
    if (mode === this.m_mode) return;
    // Generate before switching, so a table that cannot resolve in the new mode leaves the
    // page in the old one.
    const text = this.m_initialised ? this.generate(mode) : undefined;
    this.m_mode = mode;
    if (text !== undefined) this.writeRootSheet(text);
  }

  getThemeMode(): ThemeMode {
    return this.m_mode;
  }

  getSemantics(mode: ThemeMode = 'dark'): SemanticTokens {
    return this.m_semanticOverrides.semanticsOf(mode);
  }

  // ---- semantic overrides (they take effect at the next generation) ---------------------

  // The value ends up in the root sheet as text, so it must not be able to leave its
  // declaration. What is kept is a plain copy of the value's data, read once: an object
  // cannot show one text when checked and another when written (no getters, no toString).
  setSemanticOverride(mode: ThemeMode, path: string, value: unknown): void {
    const copy = plainData(value);
    const unsafe = firstUnsafeText(copy, this.m_document?.location?.origin);
    if (unsafe) throw new Error(unsafe);
    this.m_semanticOverrides.set(mode, path, copy);
  }

  resetSemanticOverride(mode: ThemeMode, path: string): void {
    this.m_semanticOverrides.reset(mode, path);
  }

  isSemanticOverridden(mode: ThemeMode, path: string): boolean {
    return this.m_semanticOverrides.has(mode, path);
  }

  getSemanticOverride(mode: ThemeMode, path: string): unknown {
    return this.m_semanticOverrides.get(mode, path);
  }

  getSemanticOverrideCount(): number {
    return this.m_semanticOverrides.count();
  }

  clearAllSemanticOverrides(): void {
    this.m_semanticOverrides.clear();
  }

  getAllSemanticOverrides(): Map<string, unknown> {
    return this.m_semanticOverrides.all();
  }

  // ---- internals ------------------------------------------------------------------------

  private declarations(mode: ThemeMode): { compound: Declaration[]; tables: Map<string, Declaration[]> } {
    const semantics = this.getSemantics(mode);
    const compound = compoundDeclarations(semantics);
    const tables = new Map<string, Declaration[]>();
    for (const table of this.m_tables.values()) {
      const tableResolved = resolveTable(table.styles, semantics);
      tables.set(table.pluginId, registeredDeclarations(table.pluginId, tableResolved, this.overrides));
      table.resolvedNext = tableResolved;
    }
    return { compound, tables };
  }

  // Re-resolves everything in a mode and answers the sheet's rules; the tables keep the new
  // resolutions only once everything resolved.
  private generate(mode: ThemeMode): GeneratedSheet {
    let generated: { compound: Declaration[]; tables: Map<string, Declaration[]> };
    try {
      generated = this.declarations(mode);
    } catch (error) {
      for (const table of this.m_tables.values()) delete table.resolvedNext;
      throw error;
    }
    for (const table of this.m_tables.values()) {
      table.resolved = table.resolvedNext!;
      delete table.resolvedNext;
    }
    return {
      semantics: this.getSemantics(mode),
      compound: rootSheetText(generated.compound),
      tables: [...generated.tables].map(([pluginId, declarations]) => [pluginId, rootSheetText(declarations)]),
    };
  }

  // The whole sheet, one rule for the compound variables and one per table.
  private writeRootSheet(sheet: GeneratedSheet): void {
    const doc = this.m_document;
    if (!doc) return;
    if (!this.m_rootSheet) {
      this.m_rootSheet = newSheet(doc);
      doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, this.m_rootSheet];
    }
    this.m_rootSheet.replaceSync([sheet.compound, ...sheet.tables.map(([, rule]) => rule)].join('\n'));
    this.m_sheetSemantics = sheet.semantics;
    this.m_sheetTables = sheet.tables.map(([pluginId]) => pluginId);
  }

  // One table's rule put in place, or false when the sheet does not hold the rules it should.
  private writeTableRule(pluginId: string, resolved: ResolvedTable): boolean {
    const sheet = this.m_rootSheet!;
    if (sheet.cssRules.length !== this.m_sheetTables.length + 1) return false;
    const rule = rootSheetText(registeredDeclarations(pluginId, resolved, this.overrides));
    const at = this.m_sheetTables.indexOf(pluginId);
    try {
      if (at >= 0) {
        sheet.deleteRule(at + 1);
        sheet.insertRule(rule, at + 1);
      } else {
        sheet.insertRule(rule, sheet.cssRules.length);
        this.m_sheetTables.push(pluginId);
      }
    } catch {
      return false;
    }
    return true;
  }

  private installOnce(which: 'z-index' | 'root-tokens', text: string): void {
    const doc = this.m_document;
    if (!doc || this.m_installedSheets.has(which)) return;
    const sheet = newSheet(doc);
    sheet.replaceSync(text);
    doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, sheet];
    this.m_installedSheets.add(which);
  }
}

function newSheet(doc: Document): CSSStyleSheet {
  const SheetClass = doc.defaultView?.CSSStyleSheet ?? CSSStyleSheet;
  return new SheetClass();
}

function checkMode(mode: string): void {
  if (mode !== 'light' && mode !== 'dark') {
    throw new Error(`The theme mode ${JSON.stringify(mode)} is neither "light" nor "dark".`);
  }
}

// Strings, numbers and booleans as they are; plain arrays and objects as copies of their
// members; anything else (an object with methods or getters of its own, a class instance, a
// function) as the text it gives once, which is what the sheet would show of it.
function plainData(value: unknown, depth = 0): unknown {
  if (value === null || value === undefined) return value;
  const kind = typeof value;
  if (kind === 'string' || kind === 'number' || kind === 'boolean') return value;
  if (kind === 'object' && depth < 16 && isPlainData(value as object)) {
    if (Array.isArray(value)) return value.map((member) => plainData(member, depth + 1));
    const copy: Record<string, unknown> = {};
    for (const key of Object.keys(value as object))
      copy[key] = plainData((value as Record<string, unknown>)[key], depth + 1);
    return copy;
  }
  return String(value);
}

function isPlainData(value: object): boolean {
  const prototype = Object.getPrototypeOf(value);
  if (prototype !== Object.prototype && prototype !== Array.prototype && prototype !== null) return false;
  return Object.values(Object.getOwnPropertyDescriptors(value)).every(
    (descriptor) => 'value' in descriptor && typeof descriptor.value !== 'function',
  );
}

// The first text inside a value that could break out of its declaration, as a reason.
function firstUnsafeText(value: unknown, origin: string | undefined): string | undefined {
  if (typeof value === 'string') return unsafeStyleValueReason(value, origin);
  if (Array.isArray(value)) {
    for (const member of value) {
      const reason = firstUnsafeText(member, origin);
      if (reason) return reason;
    }
  }
  if (isObject(value)) {
    for (const member of Object.values(value)) {
      const reason = firstUnsafeText(member, origin);
      if (reason) return reason;
    }
  }
  return undefined;
}

export function createTolvaTheme(doc?: Document): TolvaTheme {
  return new TolvaTheme(doc ? { document: doc } : {});
}

// The page's one theme: made on first call and kept on the document, so the start code and
// the design system's plug-in write the same root sheet.
const PAGE_THEME = Symbol.for('tolva.page-theme');
type DocumentWithTheme = Document & { [PAGE_THEME]?: TolvaTheme };

export function tolvaThemeOf(doc: Document): TolvaTheme {
  const holder = doc as DocumentWithTheme;
  holder[PAGE_THEME] ??= createTolvaTheme(doc);
  return holder[PAGE_THEME];
}
