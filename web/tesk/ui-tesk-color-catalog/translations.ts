// The colour catalogue's texts: English here, the other languages to be written.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_color_catalog.title': 'Color Catalogue',
    'tesk_color_catalog.family.gray': 'Gray',
    'tesk_color_catalog.family.rose': 'Rose',
    'tesk_color_catalog.family.red': 'Red',
    'tesk_color_catalog.family.orange': 'Orange',
    'tesk_color_catalog.family.yellow': 'Yellow',
    'tesk_color_catalog.family.green': 'Green',
    'tesk_color_catalog.family.mint': 'Mint',
    'tesk_color_catalog.family.cyan': 'Cyan',
    'tesk_color_catalog.family.blue': 'Blue',
    'tesk_color_catalog.family.indigo': 'Indigo',
    'tesk_color_catalog.family.violet': 'Violet',
    'tesk_color_catalog.family.purple': 'Purple',
    'tesk_color_catalog.family.pink': 'Pink',
  },
};
