// The collapsible section of the panels and dialogs (`tesk-section`), whose open state is
// remembered per section id in the settings. Call defineTeskSection() before rendering one.
export { defineTeskSection } from './tesk-section.ts';
