// The save dialog's English texts (the other languages: locales/<code>.json).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_save.title': 'Save, Import, & Export',
    'tesk_save.section.project': 'Project',
    'tesk_save.section.import': 'Import',
    'tesk_save.section.export': 'Export',
    'tesk_save.new_chart': 'New Chart',
    'tesk_save.new_chart_desc': 'Start over with an empty chart',
    'tesk_save.load_chart': 'Load Chart',
    'tesk_save.load_chart_desc': 'Open a saved .tesk chart',
    'tesk_save.save_chart': 'Save Chart',
    'tesk_save.save_chart_desc': 'Download as a .tesk file',
    'tesk_save.import_instructions': 'Import Written Instructions',
    'tesk_save.import_instructions_desc': 'Paste a knitting pattern as text',
    'tesk_save.export_text': 'Export as Text',
    'tesk_save.export_text_desc': 'Download chart as written instructions',
    'tesk_save.export_image': 'Export as Image',
    'tesk_save.export_image_desc': 'PNG with an optional stitch key',
    'tesk_save.export_pdf': 'Export as PDF',
    'tesk_save.export_pdf_desc': 'Print-ready chart page',
  },
};
