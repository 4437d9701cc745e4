// TeskSimStateImpl: the simulation's one store (stage, probe result, memory tier, the user's
// parameters, progress and failure records) and the parameters' document section. Validation
// and change notification only; the commands and the viewer drive it. Page thread only.
import type { StoreSweep } from '../chart-model/api.ts';
import type { SerializablePlugin, SerializedSection } from '../system-serialization/api.ts';
import { withSolverSetting, type SimEngineChoice, type SimFailureReason } from '../sim-backend/api.ts';
import {
  NEW_DOCUMENT_SIM_PARAMS,
  checkOfferedRange,
  readSimSection,
  writeSimSection,
  type SimParams,
  type SimParamsV1,
} from './sim-params.ts';

export { SUBDIVISION_RANGE_TEXT } from './sim-params.ts';

export type SimStage = 'off' | 'engaged' | 'relaxing' | 'relaxed' | 'running';
export type SimTier = 'default' | 'mid';
export type SimFailurePhase = 'start' | 'step';

export type StretchSite =
  | { kind: 'cell'; stitchId: string; col: number; row: number }
  | { kind: 'cast_on' }
  | { kind: 'bind_off' }
  | { kind: 'cinch' };

export interface StretchDrawn {
  timesLonger: number;
  limitTimes: number;
}

export const SIM_SECTION_NAME = 'TESK_SIM_STATE@1';
export const SIM_SECTION_PRIORITY = 70;

export type SimStateListener = (state: TeskSimStateImpl) => void;

function sameSite(a: StretchSite | null, b: StretchSite | null): boolean {
  if (a === null || b === null) return a === b;
  if (a.kind !== b.kind) return false;
  if (a.kind !== 'cell' || b.kind !== 'cell') return true;
  return a.stitchId === b.stitchId && a.col === b.col && a.row === b.row;
}

/** The document entry handed to deserialize may be the whole entry or its bare data. */
function sectionData(data: unknown): unknown {
  if (typeof data === 'object' && data !== null && (data as SerializedSection).pluginName === SIM_SECTION_NAME) {
    return (data as SerializedSection).data;
  }
  return data;
}

export class TeskSimStateImpl implements SerializablePlugin {
  stage: SimStage = 'off';
  tabActive = false;
  surfaceVisible = false;
  yarnView = false;
  webgpuProbed = false;
  webgpuAvailable = false;
  simTier: SimTier = 'default';
  params: Readonly<SimParams> = { ...NEW_DOCUMENT_SIM_PARAMS };
  relaxProgress = -1;
  simAgitation = -1;
  simSettled = false;
  simVertCount = -1;
  simStretchLimitRatio = -1;
  simStretchSite: StretchSite | null = null;
  simStretchDrawn: StretchDrawn | null = null;
  simCrashed = false;
  webgpuUnavailable: SimFailureReason | null = null;
  simCrashReason: SimFailureReason | null = null;
  simFailure: SimFailurePhase | null = null;
  simFailureReason: SimFailureReason | null = null;
  // The engines the settle and the yarn run on (the probe's choice, or the solver setting's
  // once it is set); null until the probe answered.
  simEngine: SimEngineChoice | null = null;
  // The setting whose change ended the last run (the run's picture stays); null once a run
  // starts again or the simulation is reset.
  simRunEndedBy: keyof SimParams | null = null;

  private readonly listeners = new Set<SimStateListener>();

  constructor(private readonly sweep: StoreSweep) {}

  subscribe(listener: SimStateListener): () => void {
    const entry = (state: TeskSimStateImpl) => listener(state);
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  setStage(stage: SimStage): void {
    this.change(this.stage !== stage, () => {
      this.stage = stage;
      // Why a run ended belongs to the settled yarn; leaving it forgets it.
      if (stage === 'off' || stage === 'engaged') this.simRunEndedBy = null;
    });
  }

  setTabActive(active: boolean): void {
    this.change(this.tabActive !== active, () => (this.tabActive = active));
  }

  setSurfaceVisible(visible: boolean): void {
    this.change(this.surfaceVisible !== visible, () => (this.surfaceVisible = visible));
  }

  setYarnView(shown: boolean): void {
    this.change(this.yarnView !== shown, () => (this.yarnView = shown));
  }

  setWebgpuAvailable(): void {
    this.change(!(this.webgpuProbed && this.webgpuAvailable), () => {
      this.webgpuProbed = true;
      this.webgpuAvailable = true;
      this.webgpuUnavailable = null;
    });
  }

  setWebgpuUnavailable(reason: SimFailureReason): void {
    this.change(true, () => {
      this.webgpuProbed = true;
      this.webgpuAvailable = false;
      this.webgpuUnavailable = reason;
    });
  }

  setSimTier(tier: SimTier): void {
    this.change(this.simTier !== tier, () => (this.simTier = tier));
  }

  setParam<K extends keyof SimParams>(key: K, value: SimParams[K]): void {
    // Every numeric parameter stays within what the panel offers, so no run is endless.
    checkOfferedRange(key, value);
    // The solver setting forces the yarn's back end over the probe's choice.
    const before = this.simEngine;
    const engine =
      key === 'solverBackend' && before !== null
        ? withSolverSetting(before, value as SimParams['solverBackend'])
        : before;
    const engineChanged = engine?.yarn !== before?.yarn || engine?.cause !== before?.cause;
    this.change(this.params[key] !== value || engineChanged, () => {
      this.params = { ...this.params, [key]: value };
      this.simEngine = engine;
    });
  }

  setSimEngine(choice: SimEngineChoice): void {
    this.change(true, () => (this.simEngine = choice));
  }

  /** The yarn back end a new simulation opens: the chosen engine, else the solver setting. */
  yarnEngine(): SimParams['solverBackend'] {
    return this.simEngine?.yarn ?? this.params.solverBackend;
  }

  setSimRunEndedBy(key: keyof SimParams | null): void {
    this.change(this.simRunEndedBy !== key, () => (this.simRunEndedBy = key));
  }

  setRelaxProgress(value: number): void {
    this.change(this.relaxProgress !== value, () => (this.relaxProgress = value));
  }

  setSimAgitation(value: number): void {
    this.change(this.simAgitation !== value, () => (this.simAgitation = value));
  }

  setSimSettled(value: boolean): void {
    this.change(this.simSettled !== value, () => (this.simSettled = value));
  }

  setSimVertCount(value: number): void {
    this.change(this.simVertCount !== value, () => (this.simVertCount = value));
  }

  setSimStretchLimitRatio(ratio: number, site: StretchSite | null, drawn: StretchDrawn | null): void {
    if (ratio >= 1 && (site === null || drawn === null)) {
      throw new Error('A stretch over the limit needs its stitch and its lengths.');
    }
    const unchanged =
      ratio === this.simStretchLimitRatio &&
      sameSite(site, this.simStretchSite) &&
      (drawn?.timesLonger ?? null) === (this.simStretchDrawn?.timesLonger ?? null);
    this.change(!unchanged, () => {
      this.simStretchLimitRatio = ratio;
      this.simStretchSite = site;
      this.simStretchDrawn = drawn;
    });
  }

  endRun(): void {
    this.change(this.stage === 'running', () => (this.stage = 'relaxed'));
  }

  setCrashed(reason: SimFailureReason): void {
    this.change(!this.simCrashed, () => {
      this.simCrashed = true;
      this.simCrashReason = reason;
    });
  }

  setSimFailure(phase: SimFailurePhase | null, reason: SimFailureReason | null): void {
    if ((phase === null) !== (reason === null)) {
      throw new Error('A simulation failure and its reason must be set and cleared together.');
    }
    this.change(phase !== this.simFailure || reason !== this.simFailureReason, () => {
      this.simFailure = phase;
      this.simFailureReason = reason;
    });
  }

  // The document section.

  getPluginName(): string {
    return SIM_SECTION_NAME;
  }

  getSerializationPriority(): number {
    return SIM_SECTION_PRIORITY;
  }

  async serialize(): Promise<{ serializedData: SerializedSection }> {
    return { serializedData: { pluginName: SIM_SECTION_NAME, version: '1.0.0', data: this.sectionForm() } };
  }

  async deserialize(data: unknown): Promise<void> {
    this.applySection(data);
  }

  /** Reads a section synchronously; the state is unchanged when the data fails its checks. */
  applySection(data: unknown): void {
    const { params } = readSimSection(sectionData(data));
    this.change(true, () => {
      this.params = { ...params, solverBackend: this.params.solverBackend };
      this.stage = 'off';
      this.simRunEndedBy = null;
      this.surfaceVisible = false;
      this.yarnView = false;
      this.relaxProgress = -1;
      this.simAgitation = -1;
      this.simVertCount = -1;
      this.simStretchLimitRatio = -1;
      this.simSettled = false;
      this.simStretchSite = null;
      this.simStretchDrawn = null;
    });
  }

  /** The section form of the current parameters (what a document saves). */
  sectionForm(): SimParamsV1 {
    return writeSimSection(this.params);
  }

  private change(changed: boolean, apply: () => void): void {
    if (!changed) return;
    apply();
    this.sweep.notify('tesk-sim', this.listeners, this);
  }
}
