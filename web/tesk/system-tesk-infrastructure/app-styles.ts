// The root element's style table: the page colours follow the theme's primary background and
// text.
import { defineStyles, semantic } from '../../tolva/tokens/index.ts';

export const teskAppStyles = defineStyles('tesk-app', {
  pageBg: semantic('background.primary.color'),
  pageText: semantic('text.primary'),
});
