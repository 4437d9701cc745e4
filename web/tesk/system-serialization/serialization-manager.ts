// The serialization manager: the registered section providers, and the document collected
// from them in descending priority, written as a .tesk archive and read back from one.
import { jsonPartsText, type JsonPart } from '../chart-model/api.ts';
import type { EventBus } from '../system-events/api.ts';
import { DOCUMENT_DESERIALIZED, DOCUMENT_READY } from './api.ts';
import type {
  SectionRestorers,
  CollectOptions,
  CollectedDocument,
  SectionBinaryFile,
  SerializablePlugin,
  SerializationManager,
  SerializedSection,
  WriteOptions,
} from './api.ts';
import type { DocumentEntries, PlainChartDocument } from './document-entries.ts';
import { handOutSections, readArchive, readArchiveDocument, readPlainChartDocument } from './load-pipeline.ts';
import { archiveWorker, yieldToPage, type PipelineDeps } from './pipeline-support.ts';
import type { WarmWorker } from '../workers/api.ts';
import { PiecePool } from './piece-pool.ts';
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
  private readonly pieces: PiecePool | null;

  constructor(private readonly deps: ManagerDeps) {
    this.saveWorker = archiveWorker(deps, 'save');
    this.unzipWorker = archiveWorker(deps, 'unzip');
    const pieceWorkers = deps.pieceWorkers ?? defaultPieceWorkers();
    this.pieces = pieceWorkers >= 2 ? new PiecePool(pieceWorkers, () => archiveWorker(deps, 'piece')) : null;
  }

  prestartReader(): void {
    this.unzipWorker.prestart();
  }

  registerSerializablePlugin(provider: SerializablePlugin): void {
    this.providers.push(provider);
    this.deps.logger.log(`Registered serializable plugin: ${provider.constructor.name}`);
  }

  getSerializablePlugins(): SerializablePlugin[] {
    return [...this.providers];
  }

  async prepareDocument(): Promise<void> {
    for (const provider of this.byPriority()) await provider.prepareJsonParts?.(yieldToPage);
  }

  async collectDocument(options: CollectOptions = {}): Promise<CollectedDocument> {
    if (this.providers.length === 0) throw new Error('No serializable plugins registered');
    const at = (this.deps.clock ?? (() => new Date()))().toISOString();
    const plugins: Array<{ name: string; version: string }> = [];
    // document.json is written member by member: a section that gives its data as JSON parts
    // (the chart, millions of cells) has its rows written by the save workers from its codes.
    const parts = new JsonPartList();
    const names = new Set<string>();
    const binaryFiles: CollectedDocument['binaryFiles'] = [];
    for (const provider of this.byPriority()) {
      const name = provider.getPluginName();
      const { pluginName, version, dataParts, files } = await sectionJson(provider, options.inOneTask !== true);
      if (pluginName !== name) {
        throw new Error(`Plugin name mismatch during serialize: expected ${name}, got ${pluginName}`);
      }
      if (names.has(name)) throw new Error(`Duplicate serialized plugin: ${name}`);
      parts.add(names.size === 0 ? '{' : ',');
      names.add(name);
      const head = JSON.stringify({ pluginName: name, version });
      if (dataParts === undefined) parts.add(`${JSON.stringify(name)}:${head}`);
      else {
        parts.add(`${JSON.stringify(name)}:${head.slice(0, -1)},"data":`);
        for (const part of dataParts) parts.add(part);
        parts.add('}');
      }
      plugins.push({ name, version });
      for (const file of files) {
        if (!file.filename) throw new Error('Serialization binary filename is required');
        binaryFiles.push({ filename: `plugins/${name}/${file.filename}`, data: file.data });
      }
    }
    parts.add(names.size === 0 ? '{}' : '}');
    const manifest = { version: '1.0.0', plugins, layerCount: 0, createdAt: at, modifiedAt: at };
    return collectedDocument(JSON.stringify(manifest), parts.list, binaryFiles);
  }

  writeDocument(collected: CollectedDocument, options?: WriteOptions): Promise<Blob> {
    return writeArchive(this.deps, this.saveWorker, this.pieces, collected, 'blob', options);
  }

  writeDocumentBytes(collected: CollectedDocument, options?: WriteOptions): Promise<ArrayBuffer> {
    return writeArchive(this.deps, this.saveWorker, this.pieces, collected, 'bytes', options);
  }

  async deserializeDocument(file: File): Promise<void> {
    await readArchive(this.deps, file, this.providers, this.unzipWorker);
    this.deps.bus.publish(DOCUMENT_DESERIALIZED, {});
    this.deps.bus.publish(DOCUMENT_READY, {});
  }

  async deserializeSections(
    sections: ReadonlyMap<string, SerializedSection>,
    restorers?: SectionRestorers,
  ): Promise<void> {
    await handOutSections(this.deps.logger, this.providers, sections, restorers);
    this.deps.bus.publish(DOCUMENT_DESERIALIZED, {});
    this.deps.bus.publish(DOCUMENT_READY, {});
  }

  readDocumentEntries(file: Blob, captureSection?: string): Promise<DocumentEntries | null> {
    return readArchiveDocument(
      this.deps,
      file instanceof File ? file : new File([file], 'document.tesk'),
      this.unzipWorker,
      captureSection,
      this.providers.map((provider) => provider.getPluginName()),
    );
  }

  readPlainChart(file: Blob): Promise<PlainChartDocument> {
    return readPlainChartDocument(
      this.deps,
      file instanceof File ? file : new File([file], 'chart.json'),
      this.unzipWorker,
    );
  }

  async readDocumentSections(file: Blob): Promise<ReadonlyMap<string, SerializedSection> | null> {
    // Every section with its data: a reader may want one no provider loads.
    const entries = await readArchiveDocument(
      this.deps,
      file instanceof File ? file : new File([file], 'document.tesk'),
      this.unzipWorker,
    );
    for (const warning of entries?.warnings ?? []) this.deps.logger.warn(warning);
    return entries?.sections ?? null;
  }

  /** Ends the kept archive workers. */
  dispose(): void {
    this.saveWorker.dispose();
    this.unzipWorker.dispose();
    this.pieces?.reset();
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

// Piece workers beside the page and the save worker, at most four. A single piece worker does
// the save worker's work with more messages and a deflate restarting at every piece (about
// half again the time on a chart's text), so with fewer than three cores there are none.
function defaultPieceWorkers(): number {
  const cores = globalThis.navigator?.hardwareConcurrency ?? 2;
  return cores < 3 ? 0 : Math.min(4, cores - 1);
}

/** A provider's section with its data as JSON parts (undefined when the data has no JSON form,
 *  which JSON.stringify leaves out of its object). */
async function sectionJson(
  provider: SerializablePlugin,
  mayYield: boolean,
): Promise<{
  pluginName: string;
  version: string;
  dataParts: readonly JsonPart[] | undefined;
  files: SectionBinaryFile[];
}> {
  if (provider.serializeJsonParts) {
    const { pluginName, version, dataParts } = await provider.serializeJsonParts(mayYield ? yieldToPage : undefined);
    return { pluginName, version, dataParts, files: [] };
  }
  if (provider.serializeJson) {
    const { pluginName, version, dataJson } = await provider.serializeJson();
    return { pluginName, version, dataParts: [dataJson], files: [] };
  }
  const { serializedData, binaryFiles = [] } = await provider.serialize();
  const { pluginName, version, data } = serializedData;
  const dataJson = JSON.stringify(data) as string | undefined;
  return { pluginName, version, dataParts: dataJson === undefined ? undefined : [dataJson], files: binaryFiles };
}

/** Parts in order, neighbouring small texts joined. A large text stays the string it was given
 *  as: joined to a small one it would become a rope, which the save reads several times slower. */
class JsonPartList {
  readonly list: JsonPart[] = [];
  add(part: JsonPart): void {
    const last = this.list.length - 1;
    const previous = this.list[last];
    if (typeof part === 'string' && typeof previous === 'string' && part.length < 4096 && previous.length < 4096) {
      this.list[last] = previous + part;
    } else this.list.push(part);
  }
}

function collectedDocument(
  manifestJson: string,
  documentParts: readonly JsonPart[],
  binaryFiles: CollectedDocument['binaryFiles'],
): CollectedDocument {
  let text: string | null = null;
  return {
    manifestJson,
    documentParts,
    binaryFiles,
    get documentJson() {
      text ??= jsonPartsText(documentParts);
      return text;
    },
  };
}
