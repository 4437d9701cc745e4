// The serialization manager: the registered section providers, and the document collected
// from them in descending priority, written as a .tesk archive and read back from one.
import type { EventBus } from '../system-events/api.ts';
import { DOCUMENT_DESERIALIZED, DOCUMENT_READY } from './api.ts';
import type { CollectedDocument, SerializablePlugin, SerializationManager, SerializedSection } from './api.ts';
import { readArchive, readArchiveSections } from './load-pipeline.ts';
import type { PipelineDeps } from './pipeline-support.ts';
import { writeArchive } from './save-pipeline.ts';

export interface ManagerDeps extends PipelineDeps {
  bus: Pick<EventBus, 'publish'>;
  clock?: () => Date;
}

export class SerializationManagerImpl implements SerializationManager {
  private readonly providers: SerializablePlugin[] = [];

  constructor(private readonly deps: ManagerDeps) {}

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
    const document: Record<string, SerializedSection> = {};
    const binaryFiles: CollectedDocument['binaryFiles'] = [];
    for (const provider of this.byPriority()) {
      const name = provider.getPluginName();
      const { serializedData, binaryFiles: files = [] } = await provider.serialize();
      if (serializedData.pluginName !== name) {
        throw new Error(`Plugin name mismatch during serialize: expected ${name}, got ${serializedData.pluginName}`);
      }
      if (Object.hasOwn(document, name)) throw new Error(`Duplicate serialized plugin: ${name}`);
      Object.defineProperty(document, name, {
        value: { pluginName: name, version: serializedData.version, data: serializedData.data },
        enumerable: true,
      });
      plugins.push({ name, version: serializedData.version });
      for (const file of files) {
        if (!file.filename) throw new Error('Serialization binary filename is required');
        binaryFiles.push({ filename: `plugins/${name}/${file.filename}`, data: file.data });
      }
    }
    const manifest = { version: '1.0.0', plugins, layerCount: 0, createdAt: at, modifiedAt: at };
    return { manifestJson: JSON.stringify(manifest), documentJson: JSON.stringify(document), binaryFiles };
  }

  writeDocument(collected: CollectedDocument): Promise<Blob> {
    return writeArchive(this.deps, collected);
  }

  async deserializeDocument(file: File): Promise<void> {
    await readArchive(this.deps, file, this.providers);
    this.deps.bus.publish(DOCUMENT_DESERIALIZED, {});
    this.deps.bus.publish(DOCUMENT_READY, {});
  }

  readDocumentSections(file: Blob): Promise<ReadonlyMap<string, SerializedSection> | null> {
    return readArchiveSections(this.deps, file instanceof File ? file : new File([file], 'document.tesk'));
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
