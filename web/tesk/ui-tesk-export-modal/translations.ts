// The chart export dialog's English texts; the other languages are in locales/<code>.json, where
// the two plural keys carry each language's own plural categories.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_export.title': 'Export Chart',
    'tesk_export.preview.document': 'Document preview',
    'tesk_export.preview.building': 'Building preview…',
    'tesk_export.group.format': 'Format',
    'tesk_export.group.settings': '{format} Settings',
    'tesk_export.label.stitch_key': 'Stitch Key',
    'tesk_export.option.key_included': 'Included',
    'tesk_export.option.key_excluded': 'Not included',
    'tesk_export.label.ink': 'Ink',
    'tesk_export.option.ink_color': 'Color',
    'tesk_export.option.ink_symbols': 'Symbols only',
    'tesk_export.label.cells': 'Cells',
    'tesk_export.option.cells_square': 'Square',
    'tesk_export.option.cells_gauge': 'To gauge',
    'tesk_export.hint.gauge_needed': 'To gauge needs a set gauge.',
    'tesk_export.label.page': 'Page',
    'tesk_export.page_size.letter': 'US Letter',
    'tesk_export.page_size.a4': 'A4',
    'tesk_export.label.orientation': 'Orientation',
    'tesk_export.option.portrait': 'Portrait',
    'tesk_export.option.landscape': 'Landscape',
    'tesk_export.label.layout': 'Layout',
    'tesk_export.option.layout_single': 'One page',
    'tesk_export.option.layout_tiled': 'Tiled',
    'tesk_export.label.cell_mm': 'Cell (mm)',
    'tesk_export.doc_note.tiled': '{pages} pages: cover + {down} × {across} chart · cells ≈ {mm} mm.',
    'tesk_export.doc_note.tiled_with_key': '{pages} pages: cover + key + {down} × {across} chart · cells ≈ {mm} mm.',
    'tesk_export.doc_note.single_portrait_in': 'One portrait page, {width} × {height} in · cells ≈ {mm} mm.',
    'tesk_export.doc_note.single_portrait_small_in':
      'One portrait page, {width} × {height} in · cells ≈ {mm} mm. Small to knit at this size — try the tiled layout.',
    'tesk_export.doc_note.single_landscape_in': 'One landscape page, {width} × {height} in · cells ≈ {mm} mm.',
    'tesk_export.doc_note.single_landscape_small_in':
      'One landscape page, {width} × {height} in · cells ≈ {mm} mm. Small to knit at this size — try the tiled layout.',
    'tesk_export.doc_note.single_portrait_cm': 'One portrait page, {width} × {height} cm · cells ≈ {mm} mm.',
    'tesk_export.doc_note.single_portrait_small_cm':
      'One portrait page, {width} × {height} cm · cells ≈ {mm} mm. Small to knit at this size — try the tiled layout.',
    'tesk_export.doc_note.single_landscape_cm': 'One landscape page, {width} × {height} cm · cells ≈ {mm} mm.',
    'tesk_export.doc_note.single_landscape_small_cm':
      'One landscape page, {width} × {height} cm · cells ≈ {mm} mm. Small to knit at this size — try the tiled layout.',
    'tesk_export.label.resolution': 'Resolution',
    'tesk_export.resolution.low': 'Low',
    'tesk_export.resolution.standard': 'Standard',
    'tesk_export.resolution.high': 'High',
    'tesk_export.readout.pdf_raster':
      '{width} × {height} px — the raster embedded in the PDF, used because stitches lack vector artwork.',
    'tesk_export.readout.png_size': '{width} × {height} px',
    'tesk_export.readout.png_size_estimate': '{width} × {height} px · {size}',
    'tesk_export.size_kb': '{kb} KB',
    'tesk_export.size_mb': '{mb} MB',
    'tesk_export.warn.capped':
      'Capped at {scale}× — this chart is large, and past {megapixels} MP some browsers return a blank image rather than failing.',
    'tesk_export.action.export': 'Export {format}',
    'tesk_export.action.exporting': 'Exporting…',
    'tesk_export.action.cancel': 'Cancel',
    'tesk_export.warn.missing_artwork.one':
      '{count} stitch has no vector artwork ({stitches}) and export as a text glyph.',
    'tesk_export.warn.missing_artwork.other':
      '{count} stitches have no vector artwork ({stitches}) and export as a text glyph.',
    'tesk_export.problem_rows.one': 'Note: {count} row in the chart has issues',
    'tesk_export.problem_rows.other': 'Note: {count} rows in the chart have issues',
  },
};
