// The chart model's public surface: import from this file only. Pure TypeScript with no DOM
// and no module-level mutable state; page-wide objects (StoreSweep, IdCounter) are made once
// by the page and handed in.
//
// Some neighbours know a function by another name; each such name is exported here as an
// alias of the one implementation (the alias follows its original).

export type {
  CableContent,
  CableCrossingColumn,
  CableHand,
  CableSpan,
  StitchCategory,
  StitchDefinition,
  StitchLibrary,
  Translate,
} from './stitch-types.ts';
export { NO_STITCH } from './stitch-types.ts';

export { BUILTIN_STITCHES, BUILTIN_STITCH_IDS } from './builtin-stitches.ts';
export {
  BUILTIN_CABLES,
  BUILTIN_CABLE_SPANS,
  cableColumnContent,
  cableCrossing,
  cableCrossing as cableFaces,
  cableId,
  cableStitchDefinition,
  cableWidth,
  parseCableId,
  tryParseCableId,
  validateCableSpan,
} from './cables.ts';
export {
  addCustomStitches,
  createStitchLibrary,
  customStitchCollisionWarning,
  isCableId,
  isMarkerStitch,
  isTurnStitch,
  lookupStitch,
  removeCustomStitches,
  resolveStitch,
  resolvedStitchWidth,
  stitchDisplayName,
} from './stitch-library.ts';
export { CHART_MODEL_STRINGS_EN, interpolate, tableTranslate, translateEnglish } from './strings-en.ts';

export type {
  ChartCell,
  ChartContents,
  ChartMeta,
  ChartProblem,
  ChartReader,
  ChartWithLibrary,
  ContinuationCell,
  Gauge,
  GaugeUnit,
  KnittingMode,
  NoStitchCell,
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
  DEFAULT_KNITTING_MODE,
  DEFAULT_METRIC_GAUGE,
  EMPTY_CELL,
  FIRST_YARN_COLOR,
  KNITTING_MODES,
  RECOVERED_YARN_COLOR,
  ROUND_FORMS,
  contentWidth,
  continuationCell,
  gaugeDisplaySpan,
  isKnittingMode,
  isRoundForm,
  stitchCell,
} from './chart-types.ts';

export type { ColumnSpan, RowLabel, RowTransition } from './row-direction.ts';
export {
  chartHasTurns,
  chartHasTurns as hasTurnStitches,
  chartHasTurns as hasTurnStitch,
  chartRowLabels,
  chartRowTurns,
  isRightSideRow,
  isSlideMode,
  isSlideMode as isBriocheMode,
  rowCourses,
  rowHoldsTurn,
  rowLabelText,
  rowLabels,
  rowSides,
  rowTransition,
  rowTransition as rowEndTransition,
  runLetter,
  workOrderSpanToColumns,
  workOrderToColumn,
} from './row-direction.ts';

export type {
  ExpandedChart,
  ExpandedChartView,
  ExpandedMembers,
  ExpandedRow,
  ExpandedTotals,
  RepeatAnalysis,
  RepeatIssue,
  RowRepeat,
} from './repeats.ts';
export {
  analyzeRepeats,
  expandRepeats,
  expandRow,
  expandedCellCount,
  expandedChartView,
  expandedRowWidth,
  expandedRowWidth as physicalRowWidth,
  expandedToSourceColumn,
  expandedTotals,
  expandedTotals as physicalChartSize,
} from './repeats.ts';

export {
  deleteColumnFromRows,
  deleteStitchFromRow,
  dissolveStitchAt,
  insertColumnIntoRows,
  insertStitchIntoRow,
  normalizeAnchorRows,
  stitchExtent,
} from './row-ops.ts';
export type {
  Affect,
  CellSource,
  CellWrite,
  ClipReason,
  ClippedCell,
  Rect,
  Region,
  RegionLibrary,
  TransformResult,
} from './region-transforms.ts';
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
  spansAfterColumnDelete,
  spansAfterColumnInsert,
  spansAfterRowDelete,
  spansAfterRowInsert,
  spansBelowRow,
} from './span-edits.ts';

export {
  addRowRepeat,
  deleteColumnRange,
  deleteRowRange,
  existingRangeCount,
  insertColumnsAtGap,
  insertRowsAtGap,
} from './structure-edits.ts';

export {
  CellEdit,
  applyCellDeltas,
  cellsEqual,
  type CellDelta,
  type CellEditSource,
  type CellEditTarget,
} from './cell-edit.ts';
export { StoreSweep, type SweepWarn } from './store-sweep.ts';
export { pageStoreSweep } from './page-store-sweep.ts';
export { MEASUREMENT_SETTING, convertGauge, preferredMeasurementUnit, type UnitSettings } from './measurement-unit.ts';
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
export { buildYarn, paletteAfterUpdate, yarnsInUse, type PaletteUpdate, type YarnPatch } from './palette.ts';
export {
  TeskChartStateImpl,
  type ChartInstructionsGenerator,
  type ChartListener,
  type ChartProblemsEngine,
  type ChartSectionCodec,
  type ChartSize,
  type ChartStateOptions,
  type RepeatGroupInput,
} from './chart-state.ts';
export { followRowEdits, type FollowedRows, type RowEdit, type RowMoves } from './row-edits.ts';

export type {
  BlendedProperties,
  CountSystem,
  FiberComponent,
  FiberProperties,
  TwistDirection,
  YarnWeight,
} from './yarn-tables.ts';
export { COUNT_SYSTEMS, FIBERS, FIBER_NAMES, YARN_WEIGHTS, blendFibers, fiberProperties } from './yarn-tables.ts';
export {
  countToGristTex,
  fibersAroundPly,
  fibersAroundPly as fibersForDiameter,
  gristTexToCount,
  labelSlug,
  labelSlug as slugKey,
  roundTo1,
  singlesTwist,
  texToWpi,
  twistPerInch,
  weightForWpi,
  weightForWpi as nearestWeightCategory,
  wpiToTex,
} from './yarn-formulas.ts';
export type { ModelFromWeight, YarnConvention, YarnIdentity, YarnLabelParts, YarnModel } from './yarn-model.ts';
export {
  defaultYarnModel,
  normalizeYarnModel,
  updateYarnModel,
  validateYarnModel,
  yarnLabelParts,
  yarnModelFromWeight,
} from './yarn-model.ts';

export type {
  ChartFileErrorKind,
  ChartFileMeta,
  ChartFileRepeatGroup,
  ChartFileResult,
  ChartFileV5,
  ChartFileYarn,
  FileCell,
} from './chart-file-format.ts';
export {
  CHART_SECTION_NAME,
  CHART_SECTION_PRIORITY,
  CHART_SECTION_VERSION,
  ChartFileError,
  INVALID_CHART_DATA,
  MISSING_VERSION,
  UnsupportedChartVersionError,
} from './chart-file-format.ts';
export { checkChartFile, migrateChartFile, type MigrateOptions } from './chart-file-check.ts';
export { serializeChart } from './chart-file-write.ts';
export {
  Utf8JsonWriter,
  jsonPartSize,
  jsonPartsText,
  splitCellRows,
  cellRowRuns,
  type CellRowsJson,
  type JsonPart,
} from './cell-rows-json.ts';
export { findMemberSpan, scanChartText, type TextSpan } from './chart-file-scan.ts';
export { chartContentsFromFile, deserializeChart, type ChartReadOptions } from './chart-file-read.ts';
export { RowTooWideError, fillStitchWidths, type WidthRepairResult } from './width-repair.ts';
export {
  UNREADABLE_CHART_TEXT,
  chartSerializer,
  createChartSectionCodec,
  isPlainChartFile,
  readPlainChartFile,
  type SectionBinaryFile,
  type SerializablePlugin,
  type SerializedSection,
} from './chart-section.ts';
