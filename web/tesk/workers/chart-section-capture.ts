// Reading the chart section of a document.json in the unzip worker: its data is scanned, checked
// and read into the chart's compact capture here, so the page restores the chart from typed
// arrays instead of parsing and reading two million cells. The page gets the document's text
// with the chart's data written as null; its other sections are parsed and checked there as
// before. Whatever would make the page's reading differ (a warning to log, a refusal whose
// message the page gives, a recovered yarn that needs the page's id counter and language, a
// text that could spell "__proto__") leaves the section to the page: no capture is made.
import {
  IdCounter,
  addCustomStitches,
  captureContents,
  chartContentsFromFile,
  checkChartFile,
  createStitchLibrary,
  findMemberSpan,
  scanChartText,
  type ChartCapture,
  type ChartFileError,
} from '../chart-model/api.ts';
import { checkAgreement, parseUntrustedJson, validateDocument, validateManifest } from './document-validation.ts';

export interface CapturedChartSection {
  readonly capture: ChartCapture;
  /** document.json with the section's data replaced by null. */
  readonly documentJson: string;
}

/** Raised inside the read where the page's own reading is needed. */
class PageReadNeeded extends Error {}

const needPage = (): never => {
  throw new PageReadNeeded();
};

/** An id counter that cannot give ids: a chart that needs a fresh one is read on the page. */
class NoFreshIds extends IdCounter {
  override next(): string {
    return needPage();
  }
}

/** The buffers a capture's arrays live in, to transfer with it. */
export function captureBuffers(capture: ChartCapture): ArrayBuffer[] {
  const { rowLengths, codes, pairStitch, pairYarn, continuations } = capture.cells;
  const buffers = new Set<ArrayBuffer>();
  for (const array of [rowLengths, codes, pairStitch, pairYarn, continuations]) {
    buffers.add(array.buffer as ArrayBuffer);
  }
  return [...buffers];
}

/** The capture of the named section's data and the rest of the document, the chart check's
 *  refusal when the document passes the page's other checks but its chart does not (the page
 *  would refuse it with that message after parsing it whole), or null when the page reads the
 *  section itself (see above). */
export function captureChartSection(
  documentJson: string,
  sectionName: string,
  manifestJson?: string,
): CapturedChartSection | ChartSectionRefusal | null {
  const span = findMemberSpan(documentJson, [sectionName, 'data']);
  if (span === undefined) return null;
  const dataText = documentJson.slice(span.start, span.end);
  return captureChartData(
    dataText,
    `${documentJson.slice(0, span.start)}null${documentJson.slice(span.end)}`,
    manifestJson,
  );
}

/** captureChartSection of a section whose data is already cut out of the document: `dataText`
 *  as written, `rest` the document with it written as null. */
export function captureChartData(
  dataText: string,
  rest: string,
  manifestJson?: string,
): CapturedChartSection | ChartSectionRefusal | null {
  try {
    // The rest must pass the page's checks as it stands, or the page gives their message.
    const sections = validateDocument(rest);
    // Data that is no object fails the chart check whatever it holds: it is not parsed. A text
    // that could spell "__proto__" is parsed as the page parses it.
    const plain = !dataText.includes('__proto__') && !dataText.includes('\\u');
    const data = !dataText.trimStart().startsWith('{')
      ? null
      : plain
        ? (scanChartText(dataText) ?? JSON.parse(dataText))
        : parseUntrustedJson(dataText);
    const checked = checkChartFile(data, { warn: needPage });
    if (!checked.ok) {
      if (manifestJson === undefined) return null;
      checkAgreement(validateManifest(manifestJson), sections);
      return { refusal: checked.error };
    }
    const capture = captureCheckedRecord(data);
    return capture === null ? null : { capture, documentJson: rest };
  } catch {
    return null;
  }
}

/** A chart section the page would refuse, with the chart check's error. */
export interface ChartSectionRefusal {
  readonly refusal: ChartFileError;
}

/** The capture of a chart record (a section's data, or a plain chart file's record), or null
 *  when the page must read it itself (see above). */
export function captureChartRecord(data: unknown): ChartCapture | null {
  try {
    return checkChartFile(data, { warn: needPage }).ok ? captureCheckedRecord(data) : null;
  } catch {
    return null;
  }
}

/** captureChartRecord of a record that passed the chart check. */
function captureCheckedRecord(data: unknown): ChartCapture | null {
  try {
    const contents = chartContentsFromFile(data, { ids: new NoFreshIds(), now: needPage, warn: needPage });
    // The chart warns of custom stitches that take a built-in stitch's id as it adopts them.
    const library = createStitchLibrary();
    if (addCustomStitches(library, new Set(library.keys()), contents.customStitches ?? []).length > 0) return null;
    return captureContents(contents);
  } catch {
    return null;
  }
}
