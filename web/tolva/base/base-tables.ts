// The style tables of the element base: what every element's host and scroll bars read.
import {
  background,
  defineStyles,
  fontFamily,
  fontSize,
  lineHeight,
  radius,
  semantic,
  spacing,
  text,
} from '../tokens/index.ts';

export const tolvaElementStyles = defineStyles('tolva-element', {
  textColor: text('primary'),
  focusRing: semantic('focus.ring'),
  fontFamily: fontFamily('sans'),
  fontSize: fontSize('base'),
  lineHeight: lineHeight('normal'),
});

export const tolvaScrollbarStyles = defineStyles('tolva-scrollbar', {
  widthSpacing: spacing('sm'),
  trackColor: background('transparent'),
  thumbColor: semantic('border.secondary'),
  thumbHoverColor: semantic('border.primary'),
  thumbRadius: radius('sm'),
});
