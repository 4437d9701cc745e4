// Which of the design system's elements take input of their own: the page's pointer and key
// handling leaves their events to them. A form field (a text field, a text area, a choice
// list, or an editable element) also owns every key typed while it has focus, so tool keys
// and shortcuts never act behind one.

export const INTERACTIVE_TOLVA_COMPONENTS: ReadonlySet<string> = new Set([
  'tolva-slider',
  'tolva-input',
  'tolva-select',
  'tolva-icon-toggle',
  'tolva-icon-button',
  'tolva-color-chip',
  'tolva-button',
  'tolva-checkbox',
  'tolva-textarea',
  'tolva-toggle-switch',
]);

/** The design system's form fields, whose keys are their own. */
export const FORM_FIELD_TOLVA_COMPONENTS: ReadonlySet<string> = new Set([
  'tolva-input',
  'tolva-textarea',
  'tolva-select',
]);

const FORM_FIELD_TAGS = new Set(['input', 'textarea', 'select']);

const isElement = (target: EventTarget): target is Element => typeof (target as Element).getAttribute === 'function';

/** Whether a key event with this composed path (first target first) was typed into a form
 *  field: an input, a text area, a select or an editable element first on the path, or any
 *  of the design system's form fields on it. */
export function pathEntersFormField(path: readonly EventTarget[]): boolean {
  const first = path.find(isElement);
  if (first !== undefined) {
    if (FORM_FIELD_TAGS.has(first.localName)) return true;
    if ((first as HTMLElement).isContentEditable === true) return true;
    const editable = first.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
  }
  return path.some((target) => isElement(target) && FORM_FIELD_TOLVA_COMPONENTS.has(target.localName));
}
