// The one form every simulation failure takes on its way to the user, and its making from
// the errors the engines raise.

export const SIM_LABELS = ['Browser', 'Graphics device', 'Chart', 'Yarn', 'Fabric', 'Settings', 'App'] as const;
export type SimLabel = (typeof SIM_LABELS)[number];
const WIRE_ACTIONS = ['report', 'reload', 'new-device', 'update-browser'] as const;
export type SimActionKind = (typeof WIRE_ACTIONS)[number] | 'custom';

export interface SimFailureReason {
  label: SimLabel;
  sentence: string;
  action: { kind: SimActionKind; text?: string };
  condition?: { id: string; values: Record<string, string> };
}

export class SimConditionError extends Error {
  readonly reason: SimFailureReason;
  constructor(reason: SimFailureReason) {
    super(reason.sentence);
    this.name = 'SimConditionError';
    this.reason = reason;
  }
}

// Trimmed, with one final full stop removed.
export function trimSentence(text: string): string {
  const trimmed = text.trim();
  return trimmed.endsWith('.') ? trimmed.slice(0, -1) : trimmed;
}

export function appReason(sentence: string): SimFailureReason {
  return { label: 'App', sentence, action: { kind: 'report' } };
}

function isOneOf<T extends string>(list: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (list as readonly string[]).includes(value);
}

// The reason an engine's error carries in simLabel, simAction and optionally simCondition
// with simValues; null when it carries none that is valid.
export function reasonFromWireError(error: unknown): SimFailureReason | null {
  if (typeof error !== 'object' || error === null) return null;
  const fields = error as {
    message?: unknown;
    simLabel?: unknown;
    simAction?: unknown;
    simCondition?: unknown;
    simValues?: unknown;
  };
  if (!isOneOf(SIM_LABELS, fields.simLabel) || !isOneOf(WIRE_ACTIONS, fields.simAction)) return null;
  const reason: SimFailureReason = {
    label: fields.simLabel,
    sentence: String(fields.message ?? ''),
    action: { kind: fields.simAction },
  };
  if (typeof fields.simCondition === 'string') {
    const values: Record<string, string> = {};
    if (typeof fields.simValues === 'object' && fields.simValues !== null) {
      for (const [name, value] of Object.entries(fields.simValues)) values[name] = String(value);
    }
    reason.condition = { id: fields.simCondition, values };
  }
  return reason;
}

export function reasonFromError(error: unknown): SimFailureReason {
  if (error instanceof SimConditionError) return error.reason;
  const fromWire = reasonFromWireError(error);
  if (fromWire) return fromWire;
  if (error instanceof Error && error.name === 'Error') return appReason(error.message);
  const message = error instanceof Error ? error.message : String(error);
  return appReason(`An unexpected error: ${trimSentence(message)}.`);
}

function deviceReason(
  reasonText: string,
  plain: { sentence: string; id: string },
  withReason: { sentence: (reason: string) => string; id: string },
  action: SimActionKind,
): SimFailureReason {
  const reason = trimSentence(reasonText);
  if (reason === '') {
    return {
      label: 'Graphics device',
      sentence: plain.sentence,
      action: { kind: action },
      condition: { id: plain.id, values: {} },
    };
  }
  return {
    label: 'Graphics device',
    sentence: withReason.sentence(reason),
    action: { kind: action },
    condition: { id: withReason.id, values: { reason } },
  };
}

// The reasons of the start-up probe and of a lost device.
export const simReasons = {
  noWebgpu: (): SimFailureReason => ({
    label: 'Browser',
    sentence: 'This browser has no WebGPU, which the yarn simulation needs.',
    action: { kind: 'update-browser' },
    condition: { id: 'no_webgpu', values: {} },
  }),
  noAdapter: (): SimFailureReason => ({
    label: 'Graphics device',
    sentence: 'No graphics adapter is available: the browser returned none.',
    action: { kind: 'new-device' },
    condition: { id: 'no_adapter', values: {} },
  }),
  deviceRefused: (message: string): SimFailureReason =>
    deviceReason(
      message,
      { sentence: 'The graphics device could not be opened.', id: 'device_refused_plain' },
      { sentence: (reason) => `The graphics device could not be opened: ${reason}.`, id: 'device_refused' },
      'new-device',
    ),
  // The settle's error 5: a cloth quad whose contact gather would walk more grid cells than the
  // settle searches (the engine's relax_quad_too_wide).
  settleQuadTooWide: (node: string, cells: string): SimFailureReason => ({
    label: 'App',
    sentence: `The fabric could not be settled: a piece of its cloth at node ${node} spans more than ${cells} cells of the contact grid.`,
    action: { kind: 'report' },
    condition: { id: 'relax_quad_too_wide', values: { node, cells } },
  }),
  deviceLost: (message: string): SimFailureReason =>
    deviceReason(
      message,
      { sentence: 'The graphics device was lost.', id: 'device_lost_plain' },
      { sentence: (reason) => `The graphics device was lost: ${reason}.`, id: 'device_lost' },
      'reload',
    ),
};
