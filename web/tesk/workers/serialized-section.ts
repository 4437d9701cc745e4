// One plug-in's section of a document, as written to and read from document.json.
export interface SerializedSection {
  readonly pluginName: string;
  readonly version: string;
  readonly data: unknown;
}
