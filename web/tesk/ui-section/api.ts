// The collapsible section of the panels and dialogs (`tesk-section`), whose open state is
// remembered per section id in the settings. Call defineTeskSection() before rendering one.
export { TeskSection, TESK_SECTION_TAG, defineTeskSection } from './tesk-section.ts';
export { initialCollapsed, sectionSettingKey } from './section-state.ts';
