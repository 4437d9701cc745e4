// The pattern library dialog's texts: English here, the other languages to be written. The
// category names are the English labels of the built-in categories.
import { patternCategories } from '../stitch-patterns/api.ts';

const CATEGORY_NAMES_EN = Object.fromEntries(
  patternCategories.map((category) => [`tesk_pattern.category.${category.id}`, category.label]),
);

export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_pattern.title': 'Stitch Pattern Library',
    'tesk_pattern.category.all': 'All',
    ...CATEGORY_NAMES_EN,
    'tesk_pattern.category.custom': 'Custom',
    'tesk_pattern.rename_placeholder': 'Pattern name',
    'tesk_pattern.cancel': 'Cancel',
    'tesk_pattern.save': 'Save',
    'tesk_pattern.rename': 'Rename',
    'tesk_pattern.delete': 'Delete',
    'tesk_pattern.delete_confirm.title': 'Delete Pattern',
    'tesk_pattern.delete_confirm.message': 'Delete "{name}"? This cannot be undone.',
    'tesk_pattern.import_set': 'Import Custom Set',
    'tesk_pattern.export_set': 'Export Custom Set',
    'tesk_pattern.recover': 'Recover from Past Project',
    'tesk_pattern.recover.title': 'Recover Patterns',
    'tesk_pattern.recover.source': 'From {file}',
    'tesk_pattern.recover.empty': 'This file holds no custom patterns.',
    'tesk_pattern.recover.check_all': 'Check all',
    'tesk_pattern.recover.import': 'Import {count}',
    'tesk_pattern.recover.status.missing': 'Not in your library',
    'tesk_pattern.recover.status.present': 'Already in your library',
    'tesk_pattern.recover.status.conflict': 'Differs from yours, imported as a copy',
    'tesk_pattern.recover.error.no_set':
      'This file carries no pattern library: it is a chart saved before charts kept one, or not a Tesk file.',
    'tesk_pattern.recover.error.unreadable': 'This file could not be read as a pattern library.',
    'tesk_pattern.import.error.not_json': 'This file is not a pattern library: its text is not valid JSON.',
    'tesk_pattern.import.error.refused': 'This file was not imported: {reason}',
    'tesk_pattern.error.rename': 'The pattern was not renamed: {reason}',
    'tesk_pattern.error.delete': 'The pattern was not deleted: {reason}',
    'tesk_pattern.error.export': 'The custom set was not saved: {reason}',
    'tesk_pattern.info_empty': 'Pick a pattern to see its details, fill a selection, or load it as a stamp.',
    'tesk_pattern.author.custom': 'Custom',
    'tesk_pattern.author.builtin': 'Built-in',
    'tesk_pattern.author.builtin_category': 'Built-in · {category}',
    'tesk_pattern.label.author': 'Author',
    'tesk_pattern.label.size': 'Size',
    'tesk_pattern.label.stitches': 'Stitches',
    'tesk_pattern.size': '{width} × {height} sts',
    'tesk_pattern.copy_to_stamp': 'Copy to Stamp',
    'tesk_pattern.fill': 'Fill Stitch Pattern',
    'tesk_pattern.browser.custom': 'Custom pattern',
    'tesk_pattern.browser.first_page': 'First page',
    'tesk_pattern.browser.previous_page': 'Previous page',
    'tesk_pattern.browser.next_page': 'Next page',
    'tesk_pattern.browser.last_page': 'Last page',
  },
};
