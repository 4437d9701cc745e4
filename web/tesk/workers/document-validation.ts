// The checks of a loaded archive's manifest.json and document.json, each alone and against
// each other. The texts come from a file of unknown origin: they are parsed so that no key
// (not even "__proto__") can reach an object's prototype.
import type { SerializedSection } from './serialized-section.ts';

// Refusals carry the document loader's tag, whichever side (page or unzip worker) checks.
const TAG = '[system-serialization]';

/** The refusal of a document.json member that is not a section record. */
export const invalidEntryMessage = (key: string): string => `${TAG} Invalid document.json entry "${key}"`;

export interface ManifestEntry {
  name: string;
  version: string;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// JSON.parse that leaves out every "__proto__" key. JSON.parse itself makes such a key an own
// property, but any later copy by assignment (Object.assign, a merge) would turn it into a
// prototype change; no section of a document has a use for the name. A reviver is slow on large
// documents, so it runs only when the text could spell the key (plainly or with \u escapes).
export function parseUntrustedJson(text: string): unknown {
  if (!text.includes('__proto__') && !text.includes('\\u')) return JSON.parse(text);
  return JSON.parse(text, (key, value: unknown) => (key === '__proto__' ? undefined : value));
}

function parse(text: string, file: string): unknown {
  try {
    return parseUntrustedJson(text);
  } catch (error) {
    throw new Error(`${TAG} Invalid ${file}: ${(error as Error).message}`);
  }
}

export function validateManifest(text: string): ManifestEntry[] {
  const root = parse(text, 'manifest.json');
  if (!isObject(root)) throw new Error(`${TAG} Invalid manifest.json root`);
  if (!Array.isArray(root.plugins)) throw new Error(`${TAG} Invalid manifest.json: plugins must be an array`);
  const seen = new Set<string>();
  return root.plugins.map((item: unknown) => {
    if (!isObject(item)) throw new Error(`${TAG} Invalid manifest.json: plugin entry must be an object`);
    if (typeof item.name !== 'string' || item.name === '') {
      throw new Error(`${TAG} Invalid manifest.json: plugin name must be a non-empty string`);
    }
    if (typeof item.version !== 'string')
      throw new Error(`${TAG} Invalid manifest.json: plugin version must be a string`);
    if (seen.has(item.name)) throw new Error(`${TAG} Invalid manifest.json: duplicate plugin "${item.name}"`);
    seen.add(item.name);
    return { name: item.name, version: item.version };
  });
}

export function validateDocument(text: string): Map<string, SerializedSection> {
  const root = parse(text, 'document.json');
  if (!isObject(root)) throw new Error(`${TAG} Invalid document.json root`);
  const sections = new Map<string, SerializedSection>();
  for (const key of Object.keys(root)) {
    const entry = root[key];
    if (!isObject(entry)) throw new Error(invalidEntryMessage(key));
    if (typeof entry.pluginName !== 'string' || entry.pluginName === '') {
      throw new Error(`${TAG} Invalid document.json pluginName at "${key}"`);
    }
    if (entry.pluginName !== key) {
      throw new Error(`${TAG} document.json entry key mismatch: key="${key}" pluginName="${entry.pluginName}"`);
    }
    if (typeof entry.version !== 'string') throw new Error(`${TAG} Invalid document.json version at "${key}"`);
    if (!('data' in entry)) throw new Error(`${TAG} Missing document.json data payload at "${key}"`);
    sections.set(key, { pluginName: entry.pluginName, version: entry.version, data: entry.data });
  }
  return sections;
}

// The legacy warnings of sections with an empty version.
export function checkAgreement(manifest: ManifestEntry[], sections: Map<string, SerializedSection>): string[] {
  const listed = new Set<string>();
  for (const { name, version } of manifest) {
    listed.add(name);
    const section = sections.get(name);
    if (!section) throw new Error(`${TAG} manifest.json references plugin "${name}" missing from document.json`);
    if (section.pluginName !== name) {
      throw new Error(`${TAG} Plugin name mismatch for "${name}" between manifest.json and document.json`);
    }
    if (section.version !== version) {
      throw new Error(`${TAG} Plugin version mismatch for "${name}" between manifest.json and document.json`);
    }
  }
  for (const name of sections.keys()) {
    if (!listed.has(name)) throw new Error(`${TAG} document.json includes plugin "${name}" missing from manifest.json`);
  }
  return [...sections.values()]
    .filter((section) => section.version === '')
    .map((section) => `Plugin "${section.pluginName}" has empty version (legacy file); re-save to upgrade`);
}
