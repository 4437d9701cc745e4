// What other folders may use of the toolbar: its element tag (declared with the other page
// pieces' tags in system-events, where the canvas reads it too).
export { TOOLBAR_TAG } from '../system-events/api.ts';
