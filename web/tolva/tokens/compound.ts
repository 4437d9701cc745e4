// Ready-made state tables for buttons, form controls, surfaces and modals. They are the same
// in both modes and are resolved against the mode's semantics.
import { deepFreeze } from './primitives.ts';
import { ref, semantic, type ColorAdjustment, type StyleValue } from './values.ts';

export type CompoundValue = StyleValue | ColorAdjustment | string | number;

export const BUTTON_VARIANTS = ['action', 'primary', 'secondary', 'danger'] as const;
export const BUTTON_STATES = [
  'default',
  'hover',
  'pressed',
  'selected',
  'selectedHover',
  'selectedPressed',
  'disabled',
] as const;
export const BUTTON_PROPERTIES = ['bg', 'borderColor', 'text', 'opacity', 'iconColor'] as const;
export const CONTROL_STATES = [
  'default',
  'hover',
  'active',
  'focus',
  'disabled',
  'readonly',
  'invalid',
  'invalidFocus',
] as const;
export const CONTROL_PROPERTIES = ['bg', 'borderColor', 'text', 'opacity', 'focusRing'] as const;
export const SURFACE_VARIANTS = ['primary', 'secondary', 'accent', 'glass'] as const;
export const SURFACE_PROPERTIES = ['bg', 'borderColor', 'shadow', 'radius', 'blur'] as const;
export const MODAL_PROPERTIES = [
  'contentPadding',
  'closeTop',
  'closeRight',
  'headerGap',
  'headerPaddingBottom',
  'headerMarginBottom',
  'headerBorderColor',
  'titleFontSize',
  'titleFontWeight',
  'titleColor',
  'transitionDuration',
  'transitionEasing',
] as const;

type ButtonState = Record<(typeof BUTTON_PROPERTIES)[number], CompoundValue>;
type ControlState = Record<(typeof CONTROL_PROPERTIES)[number], CompoundValue>;
type Surface = Partial<Record<(typeof SURFACE_PROPERTIES)[number], CompoundValue>>;

const alpha = (path: string, opacity: number): ColorAdjustment => ({ $semantic: path, opacity });
const darkened = (path: string, darken: number): ColorAdjustment => ({ $semantic: path, darken });
const lightened = (path: string, lighten: number): ColorAdjustment => ({ $semantic: path, lighten });
const s = semantic;

// The border, text and icon colours of a variant in its plain and selected states.
function buttonStates(
  bg: Record<(typeof BUTTON_STATES)[number], CompoundValue>,
  plain: [CompoundValue, CompoundValue, CompoundValue],
  selected: [CompoundValue, CompoundValue, CompoundValue],
  disabled: [CompoundValue, CompoundValue, CompoundValue],
): Record<(typeof BUTTON_STATES)[number], ButtonState> {
  const state = (
    b: CompoundValue,
    [borderColor, text, iconColor]: [CompoundValue, CompoundValue, CompoundValue],
    opacity = 1,
  ): ButtonState => ({
    bg: b,
    borderColor,
    text,
    opacity,
    iconColor,
  });
  return {
    default: state(bg.default, plain),
    hover: state(bg.hover, plain),
    pressed: state(bg.pressed, plain),
    selected: state(bg.selected, selected),
    selectedHover: state(bg.selectedHover, selected),
    selectedPressed: state(bg.selectedPressed, selected),
    disabled: state(bg.disabled, disabled, 0.5),
  };
}

const onAccent: [CompoundValue, CompoundValue, CompoundValue] = [
  s('border.accent'),
  s('text.onAccent'),
  s('text.onAccent'),
];
const onError: [CompoundValue, CompoundValue, CompoundValue] = [
  s('state.error'),
  s('text.onAccent'),
  s('text.onAccent'),
];

export const compoundTables = deepFreeze({
  button: {
    action: buttonStates(
      {
        default: 'transparent',
        hover: alpha('background.secondary', 0.15),
        pressed: alpha('background.secondary', 0.25),
        selected: alpha('background.accent', 0.15),
        selectedHover: alpha('background.accent', 0.2),
        selectedPressed: alpha('background.accent', 0.3),
        disabled: 'transparent',
      },
      ['transparent', s('text.primary'), s('text.primary')],
      [s('border.accent'), s('text.primary'), s('text.accent')],
      ['transparent', s('text.secondary'), s('text.secondary')],
    ),
    primary: buttonStates(
      {
        default: s('background.accent'),
        hover: darkened('background.accent', 0.1),
        pressed: darkened('background.accent', 0.2),
        selected: s('background.accent'),
        selectedHover: darkened('background.accent', 0.1),
        selectedPressed: darkened('background.accent', 0.2),
        disabled: s('background.accent'),
      },
      onAccent,
      onAccent,
      onAccent,
    ),
    secondary: buttonStates(
      {
        default: s('background.secondary'),
        hover: lightened('background.secondary', 0.08),
        pressed: darkened('background.secondary', 0.1),
        selected: alpha('background.accent', 0.15),
        selectedHover: alpha('background.accent', 0.2),
        selectedPressed: alpha('background.accent', 0.3),
        disabled: s('background.secondary'),
      },
      [s('border.primary'), s('text.primary'), s('text.primary')],
      [s('border.accent'), s('text.primary'), s('text.accent')],
      [s('border.primary'), s('text.secondary'), s('text.secondary')],
    ),
    danger: buttonStates(
      {
        default: s('state.error'),
        hover: darkened('state.error', 0.1),
        pressed: darkened('state.error', 0.2),
        selected: s('state.error'),
        selectedHover: darkened('state.error', 0.1),
        selectedPressed: darkened('state.error', 0.2),
        disabled: s('state.error'),
      },
      onError,
      onError,
      onError,
    ),
  } satisfies Record<(typeof BUTTON_VARIANTS)[number], Record<(typeof BUTTON_STATES)[number], ButtonState>>,
  control: {
    default: control(s('background.primary'), s('border.primary')),
    hover: control(alpha('background.secondary', 0.5), s('border.secondary')),
    active: control(alpha('background.secondary', 0.7), s('border.primary')),
    focus: control(s('background.primary'), s('border.accent')),
    disabled: control(s('background.secondary'), s('border.primary'), s('text.secondary'), 0.6),
    readonly: control(s('background.secondary'), s('border.primary')),
    invalid: control(s('background.primary'), s('state.error'), s('text.primary'), 1, s('state.error')),
    invalidFocus: control(s('background.primary'), s('state.error'), s('text.primary'), 1, s('state.error')),
  } satisfies Record<(typeof CONTROL_STATES)[number], ControlState>,
  surface: {
    primary: {
      bg: s('background.primary'),
      borderColor: s('border.primary'),
      shadow: s('shadow.lg'),
      radius: s('radius.lg'),
    },
    secondary: {
      bg: s('background.secondary'),
      borderColor: s('border.secondary'),
      shadow: s('shadow.sm'),
      radius: s('radius.base'),
    },
    accent: {
      bg: s('background.accent'),
      borderColor: s('border.accent'),
      shadow: s('shadow.lg'),
      radius: s('radius.lg'),
    },
    glass: {
      bg: alpha('background.primary', 0.8),
      borderColor: s('border.primary'),
      shadow: s('shadow.xl'),
      radius: s('radius.lg'),
      blur: s('blur.lg'),
    },
  } satisfies Record<(typeof SURFACE_VARIANTS)[number], Surface>,
  modal: {
    contentPadding: s('spacing.lg'),
    closeTop: s('spacing.md'),
    closeRight: s('spacing.md'),
    headerGap: s('spacing.sm'),
    headerPaddingBottom: s('spacing.sm'),
    headerMarginBottom: s('spacing.md'),
    headerBorderColor: s('border.primary'),
    titleFontSize: ref('fontSize.lg'),
    titleFontWeight: ref('fontWeight.semibold'),
    titleColor: s('text.primary'),
    transitionDuration: s('duration.sm'),
    transitionEasing: s('easing.out'),
  } satisfies Record<(typeof MODAL_PROPERTIES)[number], CompoundValue>,
});

function control(
  bg: CompoundValue,
  borderColor: CompoundValue,
  text: CompoundValue = s('text.primary'),
  opacity = 1,
  focusRing: CompoundValue = s('focus.ring'),
): ControlState {
  return { bg, borderColor, text, opacity, focusRing };
}
