// What other folders may use of the toolbar: its element tag.
export const TOOLBAR_TAG = 'tesk-toolbar';
