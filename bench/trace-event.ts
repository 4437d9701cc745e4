// One event of a Chromium trace (the trace event format), as the benches that read traces take
// it; `Args` is what a bench reads of the event's arguments.
export interface TraceEvent<Args = unknown> {
  name: string;
  cat?: string;
  ph: string;
  ts: number;
  dur?: number;
  /** The thread's own running time of the event (CPU time), beside its wall time `dur`. */
  tdur?: number;
  pid: number;
  tid: number;
  id?: string;
  id2?: { local?: string };
  args?: Args;
}
