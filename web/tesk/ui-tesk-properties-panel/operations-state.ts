// The operations tab's choices, kept on the panel for as long as it lives (across tab changes)
// and never stored.
import { panelLifetime } from './stitch-palette-state.ts';

export type ShiftAxisChoice = 'cols' | 'rows';
export type ReplaceMode = 'stitch' | 'colour';

export interface OperationsState {
  shiftAxis: ShiftAxisChoice;
  shiftAmount: number;
  fillStitch: string;
  fillColor: string;
  replaceMode: ReplaceMode;
  replaceFrom: string | null;
  replaceTo: string | null;
  replaceFromYarn: string | null;
  replaceColor: string;
  patternPage: number;
  selectedPatternId: string | null;
}

const OPERATIONS_STATE = Symbol.for('tesk.properties-panel.operations');

export function operationsState(from: Element): OperationsState {
  return panelLifetime(from, OPERATIONS_STATE, () => ({
    shiftAxis: 'cols',
    shiftAmount: 1,
    fillStitch: 'knit',
    fillColor: '#ff845c',
    replaceMode: 'stitch',
    replaceFrom: null,
    replaceTo: null,
    replaceFromYarn: null,
    replaceColor: '#ff845c',
    patternPage: 0,
    selectedPatternId: null,
  }));
}
