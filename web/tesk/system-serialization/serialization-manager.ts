// The serialization manager: the registered section providers, and the document collected
// from them in descending priority, written as a .tesk archive and read back from one.
import type { EventBus } from '../system-events/api.ts';
import { DOCUMENT_DESERIALIZED, DOCUMENT_READY } from './api.ts';
import type {
  CollectedDocument,
  SectionBinaryFile,
  SerializablePlugin,
  SerializationManager,
  SerializedSection,
} from './api.ts';
import type { DocumentEntries } from './document-entries.ts';
import { handOutSections, readArchive, readArchiveDocument } from './load-pipeline.ts';
import { archiveWorker, type PipelineDeps } from './pipeline-support.ts';
import type { WarmWorker } from '../workers/api.ts';
import { writeArchive } from './save-pipeline.ts';

export interface ManagerDeps extends PipelineDeps {
  bus: Pick<EventBus, 'publish'>;
  clock?: () => Date;
}

export class SerializationManagerImpl implements SerializationManager {
  private readonly providers: SerializablePlugin[] = [];
  // Kept between saves and reads, started on first use.
  private readonly saveWorker: WarmWorker;
  private readonly unzipWorker: WarmWorker;

  constructor(private readonly deps: ManagerDeps) {
    this.saveWorker = archiveWorker(deps, 'save');
    this.unzipWorker = archiveWorker(deps, 'unzip');
  }

  registerSerializablePlugin(provider: SerializablePlugin): void {
    this.providers.push(provider);
    this.deps.logger.log(`Registered serializable plugin: ${provider.constructor.name}`);
  }

  getSerializablePlugins(): SerializablePlugin[] {
    return [...this.providers];
  }

  async collectDocument(): Promise<CollectedDocument> {
    if (this.providers.length === 0) throw new Error('No serializable plugins registered');
    const at = (this.deps.clock ?? (() => new Date()))().toISOString();
    const plugins: Array<{ name: string; version: string }> = [];
    // document.json is written member by member: a section that gives its data as JSON text
    // (the chart, millions of cells) is never built as objects only to be stringified.
    const members: string[] = [];
    const names = new Set<string>();
    const binaryFiles: CollectedDocument['binaryFiles'] = [];
    for (const provider of this.byPriority()) {
      const name = provider.getPluginName();
      const { pluginName, version, dataJson, files } = await sectionJson(provider);
      if (pluginName !== name) {
        throw new Error(`Plugin name mismatch during serialize: expected ${name}, got ${pluginName}`);
      }
      if (names.has(name)) throw new Error(`Duplicate serialized plugin: ${name}`);
      names.add(name);
      const head = JSON.stringify({ pluginName: name, version });
      members.push(
        `${JSON.stringify(name)}:${dataJson === undefined ? head : `${head.slice(0, -1)},"data":${dataJson}}`}`,
      );
      plugins.push({ name, version });
      for (const file of files) {
        if (!file.filename) throw new Error('Serialization binary filename is required');
        binaryFiles.push({ filename: `plugins/${name}/${file.filename}`, data: file.data });
      }
    }
    const manifest = { version: '1.0.0', plugins, layerCount: 0, createdAt: at, modifiedAt: at };
    // The braces join the first and last members so that one join copies the text once into one
    // flat string, which the save worker then takes in slices without another whole copy.
    const last = members.length - 1;
    if (last >= 0) {
      members[0] = `{${members[0]}`;
      members[last] = `${members[last]}}`;
    }
    const documentJson = last >= 0 ? members.join(',') : '{}';
    return { manifestJson: JSON.stringify(manifest), documentJson, binaryFiles };
  }

  writeDocument(collected: CollectedDocument): Promise<Blob> {
    return writeArchive(this.deps, this.saveWorker, collected);
  }

  async deserializeDocument(file: File): Promise<void> {
    await readArchive(this.deps, file, this.providers, this.unzipWorker);
    this.deps.bus.publish(DOCUMENT_DESERIALIZED, {});
    this.deps.bus.publish(DOCUMENT_READY, {});
  }

  async deserializeSections(sections: ReadonlyMap<string, SerializedSection>): Promise<void> {
    await handOutSections(this.deps.logger, this.providers, sections);
    this.deps.bus.publish(DOCUMENT_DESERIALIZED, {});
    this.deps.bus.publish(DOCUMENT_READY, {});
  }

  readDocumentEntries(file: Blob): Promise<DocumentEntries | null> {
    return readArchiveDocument(
      this.deps,
      file instanceof File ? file : new File([file], 'document.tesk'),
      this.unzipWorker,
    );
  }

  async readDocumentSections(file: Blob): Promise<ReadonlyMap<string, SerializedSection> | null> {
    const entries = await this.readDocumentEntries(file);
    for (const warning of entries?.warnings ?? []) this.deps.logger.warn(warning);
    return entries?.sections ?? null;
  }

  /** Ends the kept archive workers. */
  dispose(): void {
    this.saveWorker.dispose();
    this.unzipWorker.dispose();
  }

  private byPriority(): SerializablePlugin[] {
    return this.providers
      .map((provider, index) => ({ provider, index }))
      .sort(
        (a, b) => b.provider.getSerializationPriority() - a.provider.getSerializationPriority() || a.index - b.index,
      )
      .map(({ provider }) => provider);
  }
}

/** A provider's section with its data as JSON text (undefined when the data has no JSON form,
 *  which JSON.stringify leaves out of its object). */
async function sectionJson(provider: SerializablePlugin): Promise<{
  pluginName: string;
  version: string;
  dataJson: string | undefined;
  files: SectionBinaryFile[];
}> {
  if (provider.serializeJson) {
    const { pluginName, version, dataJson } = await provider.serializeJson();
    return { pluginName, version, dataJson, files: [] };
  }
  const { serializedData, binaryFiles = [] } = await provider.serialize();
  const { pluginName, version, data } = serializedData;
  return { pluginName, version, dataJson: JSON.stringify(data) as string | undefined, files: binaryFiles };
}
