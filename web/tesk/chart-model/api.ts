// The chart model's public surface: import from this file only. Pure TypeScript with no DOM
// and no module-level mutable state; page-wide objects (StoreSweep, IdCounter) are made once
// by the page and handed in.
//
// Some neighbours know a function by another name; each such name is exported here as an
// alias of the one implementation (the alias follows its original).

export type { CableContent, CableHand, CableSpan, StitchDefinition, StitchLibrary, Translate } from './stitch-types.ts';
export { NO_STITCH } from './stitch-types.ts';

export {
  BUILTIN_CABLE_SPANS,
  cableColumnContent,
  cableCrossing as cableFaces,
  cableId,
  cableWidth,
  parseCableId,
  tryParseCableId,
} from './cables.ts';
export {
  addCustomStitches,
  createStitchLibrary,
  isTurnStitch,
  lookupStitch,
  resolveStitch,
  resolvedStitchWidth,
  stitchDisplayName,
} from './stitch-library.ts';
export { CHART_MODEL_STRINGS_EN, interpolate, tableTranslate } from './strings-en.ts';

export type {
  ChartCell,
  ChartProblem,
  ChartReader,
  ChartWithLibrary,
  Gauge,
  GaugeUnit,
  KnittingMode,
  ProblemSeverity,
  ProblemText,
  RepeatGroup,
  RepeatSpan,
  RoundForm,
  StitchCell,
  Yarn,
} from './chart-types.ts';
export {
  CHART_LIMITS,
  DEFAULT_GAUGE,
  DEFAULT_METRIC_GAUGE,
  EMPTY_CELL,
  KNITTING_MODES,
  ROUND_FORMS,
  contentWidth,
  continuationCell,
  gaugeDisplaySpan,
  isKnittingMode,
  isRoundForm,
  stitchCell,
} from './chart-types.ts';

export type { RowLabel } from './row-direction.ts';
export {
  chartHasTurns,
  chartHasTurns as hasTurnStitches,
  chartRowLabels,
  chartRowTurns,
  isRightSideRow,
  isSlideMode,
  isSlideMode as isBriocheMode,
  rowCourses,
  rowHoldsTurn,
  rowLabelText,
  rowLabels,
  rowTransition,
  rowTransition as rowEndTransition,
  workOrderSpanToColumns,
  workOrderToColumn,
} from './row-direction.ts';

export type { ExpandedChart, RepeatAnalysis } from './repeats.ts';
export {
  analyzeRepeats,
  expandRepeats,
  expandedCellCount,
  expandedChartView,
  expandedRowWidth,
  expandedToSourceColumn,
  expandedTotals,
  expandedTotals as physicalChartSize,
} from './repeats.ts';

export type { Affect, CellSource, CellWrite, Rect, Region, TransformResult } from './region-transforms.ts';
export {
  clearRegion,
  extractRegion,
  fillRegionWithStitch,
  mergeByAffect,
  recolorRegion,
  regionToWrites,
  replaceStitchInRegion,
  replaceYarnInRegion,
  reverseColumns,
  reverseRows,
  rotateRegion,
  rotateRegionWithAffect,
  shiftRegion,
  singleWidthRegion,
  stitchIdsInRegion,
  substituteTwins,
  unbalancedRows,
  vacatedCellAfterRotation,
  yarnIdsInRegion,
} from './region-transforms.ts';

export {
  addRowRepeat,
  deleteColumnRange,
  deleteRowRange,
  insertColumnsAtGap,
  insertRowsAtGap,
  type DeletedRange,
} from './structure-edits.ts';

export {
  CellEdit,
  applyCellDeltas,
  cellsEqual,
  type CellDelta,
  type CellEditSource,
  type CellEditTarget,
} from './cell-edit.ts';
export { RowsEdit, type RowWrite, type RowsEditTarget } from './rows-edit.ts';
export { StoreSweep } from './store-sweep.ts';
export { pageStoreSweep } from './page-store-sweep.ts';
export { MEASUREMENT_SETTING, convertGauge, preferredMeasurementUnit } from './measurement-unit.ts';
export { IdCounter } from './id-counter.ts';
export {
  captureBytes,
  captureContents,
  capturesEqual,
  packCapture,
  unpackCapture,
  type CellsCapture,
  type ChartCapture,
} from './chart-capture.ts';
export { captureCellsInSlices } from './chart-capture-slices.ts';
export {
  TeskChartStateImpl,
  type ChartInstructionsGenerator,
  type ChartProblemsEngine,
  type ChartProblemsStepsEngine,
} from './chart-state.ts';
export type { ProblemSteps, SliceScheduler } from './problem-slices.ts';
export type { ChartEditor, ChartStateReader } from './chart-access.ts';
export { followRowEdits, type RowEdit, type RowMoves } from './row-edits.ts';
export { readRowFacts, type RowFacts } from './row-facts.ts';
export { RowJournal, type RowMove, type StrayAnchor } from './row-journal.ts';

export type { CountSystem } from './yarn-tables.ts';
export { COUNT_SYSTEMS, FIBER_NAMES, YARN_WEIGHTS } from './yarn-tables.ts';
export {
  countToGristTex,
  fibersAroundPly as fibersForDiameter,
  gristTexToCount,
  labelSlug,
  roundTo1,
  weightForWpi,
} from './yarn-formulas.ts';
export type { YarnModel } from './yarn-model.ts';
export { updateYarnModel, yarnLabelParts } from './yarn-model.ts';

export type { ChartFileErrorKind, ChartFileV5 } from './chart-file-format.ts';
export { CHART_SECTION_NAME, ChartFileError, UnsupportedChartVersionError } from './chart-file-format.ts';
export { checkChartFile } from './chart-file-check.ts';
export {
  Utf8JsonWriter,
  jsonPartSize,
  jsonPartsText,
  cellRowRuns,
  type ChunkChecksum,
  type JsonPart,
} from './cell-rows-json.ts';
export { findMemberSpan, scanChartText } from './chart-file-scan.ts';
export { chartContentsFromFile } from './chart-file-read.ts';
export {
  chartSerializer,
  createChartSectionCodec,
  isPlainChartFile,
  readPlainChartFile,
  type SerializablePlugin,
  type SerializedSection,
} from './chart-section.ts';
