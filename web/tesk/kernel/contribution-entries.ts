// Helpers for writing a contribution point: reading a manifest's raw entries, and resolving a
// manifest text that may name a translation key.

export type RawEntry = Record<string, unknown>;

// The objects of a raw list; anything else (a list that is not one, items that are not
// objects) is skipped.
export function rawEntries(list: unknown): RawEntry[] {
  return Array.isArray(list) ? list.filter((item): item is RawEntry => typeof item === 'object' && item !== null) : [];
}

// Copies the named members whose values are texts; other values are dropped.
export function textMembers<T extends string>(entry: RawEntry, names: readonly T[]): Partial<Record<T, string>> {
  const out: Partial<Record<T, string>> = {};
  for (const name of names) {
    const value = entry[name];
    if (typeof value === 'string') out[name] = value;
  }
  return out;
}

export function optionalNumber(value: unknown): number | undefined {
  return typeof value === 'number' ? value : undefined;
}

// Removes members whose value is undefined, so an absent field stays absent.
export function withoutUndefined<T extends object>(value: T): T {
  for (const key of Object.keys(value) as Array<keyof T>) if (value[key] === undefined) delete value[key];
  return value;
}

// The part of the translation service a manifest text needs.
export interface ManifestTextSource {
  hasKey(key: string, locale?: string): boolean;
  t(key: string): string;
}

export interface ManifestText {
  // Names the entry in messages: "action:<id>", "tool:<id>".
  source: string;
  field: string;
  literal: string | undefined;
  key: string | undefined;
  required: boolean;
}

// A manifest text: its translation (current locale, then English) when the key is known,
// else the literal.
export function resolveManifestText(i18n: ManifestTextSource | null, text: ManifestText): string | undefined {
  const { source, field, key, required } = text;
  let resolved = text.literal;
  if (key) {
    if (!i18n) throw new Error(`[kernel] i18n key "${key}" provided for ${source}.${field}, but I18N@1 is unavailable`);
    if (i18n.hasKey(key) || i18n.hasKey(key, 'en')) resolved = i18n.t(key);
  }
  if (required && !resolved)
    throw new Error(`[kernel] missing ${field} for ${source}: declare literal text or i18n key`);
  return resolved;
}
